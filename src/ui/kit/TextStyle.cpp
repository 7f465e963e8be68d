#include "ui/kit/TextStyle.h"

#include "ui/kit/Colors.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::kit {

namespace {

struct TypeScaleRow {
    TextRole role;
    std::string_view name;
    double size;
    double lineHeight;
    int weight;
    double tracking;
};

// The Material 3 type scale, in logical pixels (1rem = 16), as given by
// tokens/versions/v0_192/_md-sys-typescale.scss of the npm package
// @material/web 2.5.0 (weights from _md-ref-typeface.scss: regular 400,
// medium 500).
constexpr std::array<TypeScaleRow, kTextRoleCount> kTypeScale {{
    {TextRole::displayLarge, "displayLarge", 57, 64, 400, -0.25},
    {TextRole::displayMedium, "displayMedium", 45, 52, 400, 0},
    {TextRole::displaySmall, "displaySmall", 36, 44, 400, 0},
    {TextRole::headlineLarge, "headlineLarge", 32, 40, 400, 0},
    {TextRole::headlineMedium, "headlineMedium", 28, 36, 400, 0},
    {TextRole::headlineSmall, "headlineSmall", 24, 32, 400, 0},
    {TextRole::titleLarge, "titleLarge", 22, 28, 400, 0},
    {TextRole::titleMedium, "titleMedium", 16, 24, 500, 0.15},
    {TextRole::titleSmall, "titleSmall", 14, 20, 500, 0.1},
    {TextRole::bodyLarge, "bodyLarge", 16, 24, 400, 0.5},
    {TextRole::bodyMedium, "bodyMedium", 14, 20, 400, 0.25},
    {TextRole::bodySmall, "bodySmall", 12, 16, 400, 0.4},
    {TextRole::labelLarge, "labelLarge", 14, 20, 500, 0.1},
    {TextRole::labelMedium, "labelMedium", 12, 16, 500, 0.5},
    {TextRole::labelSmall, "labelSmall", 11, 16, 500, 0.5},
}};

// QFont takes fractional sizes only in points; the scaled styles need them
// (14 px at 1.2 is 16.8 px).
double pixelsToPoints(double pixels)
{
    double dpi = 96;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        dpi = screen->logicalDotsPerInchY();
    }
    return pixels * 72.0 / dpi;
}

} // namespace

TextStyle TextStyle::adjustSize(int n) const
{
    TextStyle copy = *this;
    copy.size += n;
    copy.lineHeight += n;
    return copy;
}

TextStyle TextStyle::toLight() const
{
    TextStyle copy = *this;
    if (copy.color) {
        copy.color = opacity80(*copy.color);
    }
    return copy;
}

TextStyle TextStyle::toLighter() const
{
    TextStyle copy = *this;
    if (copy.color) {
        copy.color = opacity60(*copy.color);
    }
    return copy;
}

TextStyle TextStyle::toBold() const
{
    TextStyle copy = *this;
    copy.weight = 700;
    return copy;
}

TextStyle TextStyle::toJetBrainsMono() const
{
    TextStyle copy = *this;
    copy.family = QString::fromLatin1(kMonoFamily);
    return copy;
}

TextStyle TextStyle::withColor(QColor colour) const
{
    TextStyle copy = *this;
    copy.color = colour;
    return copy;
}

TextStyle TextStyle::scaled(double factor) const
{
    TextStyle copy = *this;
    copy.size *= factor;
    copy.lineHeight *= factor;
    copy.tracking *= factor;
    return copy;
}

QFont TextStyle::font() const
{
    QFont font;
    if (!family.isEmpty()) {
        font.setFamilies({family});
    }
    font.setPointSizeF(pixelsToPoints(size));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

std::string_view textRoleName(TextRole role)
{
    return kTypeScale[static_cast<std::size_t>(role)].name;
}

TextTheme TextTheme::scaled(double factor) const
{
    TextTheme copy = *this;
    for (TextStyle &style : copy.styles) {
        style = style.scaled(factor);
    }
    return copy;
}

TextTheme baseTextTheme(const QString &family)
{
    TextTheme theme;
    for (const TypeScaleRow &row : kTypeScale) {
        theme.styles[static_cast<std::size_t>(row.role)] = TextStyle {
            .size = row.size,
            .lineHeight = row.lineHeight,
            .weight = row.weight,
            .tracking = row.tracking,
            .family = family,
            .color = std::nullopt,
        };
    }
    return theme;
}

double clampTextScale(double factor)
{
    if (!std::isfinite(factor)) {
        return 1.0;
    }
    return std::clamp(factor, kMinTextScale, kMaxTextScale);
}

} // namespace vantrel::ui::kit
