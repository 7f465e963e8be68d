#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace vantrel::ui::kit {

// The family names the kit draws with. Debian's packages name the monospaced
// and the colour-emoji faces this way.
inline constexpr auto kMonoFamily = "JetBrains Mono";
inline constexpr auto kEmojiFamily = "Noto Color Emoji";

// One text style in logical pixels. A style without a colour takes the
// colour of whatever paints it.
struct TextStyle {
    double size = 14;
    double lineHeight = 20;
    int weight = 400;
    double tracking = 0;
    QString family;
    std::optional<QColor> color;

    // Font size grown by n logical pixels (the line height grows with it).
    TextStyle adjustSize(int n) const;
    // The colour at alpha 204, respectively 153; a style without colour stays so.
    TextStyle toLight() const;
    TextStyle toLighter() const;
    TextStyle toBold() const;
    TextStyle toJetBrainsMono() const;
    TextStyle withColor(QColor colour) const;
    // Size, line height and tracking times the factor.
    TextStyle scaled(double factor) const;

    QFont font() const;

    bool operator==(const TextStyle &) const = default;
};

// The Material 3 type scale, one style per role.
enum class TextRole {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};
inline constexpr std::size_t kTextRoleCount = static_cast<std::size_t>(TextRole::labelSmall) + 1;
std::string_view textRoleName(TextRole role);

struct TextTheme {
    std::array<TextStyle, kTextRoleCount> styles {};

    const TextStyle &operator[](TextRole role) const { return styles[static_cast<std::size_t>(role)]; }
    const TextStyle &bodyMedium() const { return (*this)[TextRole::bodyMedium]; }
    const TextStyle &bodySmall() const { return (*this)[TextRole::bodySmall]; }
    const TextStyle &labelLarge() const { return (*this)[TextRole::labelLarge]; }
    const TextStyle &labelSmall() const { return (*this)[TextRole::labelSmall]; }
    const TextStyle &titleMedium() const { return (*this)[TextRole::titleMedium]; }
    const TextStyle &titleSmall() const { return (*this)[TextRole::titleSmall]; }

    TextTheme scaled(double factor) const;

    bool operator==(const TextTheme &) const = default;
};

// The standard type scale at factor 1, in the given family (empty: the
// application's default).
TextTheme baseTextTheme(const QString &family = {});

// The user's text scale held to the range the layouts are drawn for.
inline constexpr double kMinTextScale = 0.8;
inline constexpr double kMaxTextScale = 1.4;
double clampTextScale(double factor);

} // namespace vantrel::ui::kit
