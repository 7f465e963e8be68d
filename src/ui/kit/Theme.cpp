#include "ui/kit/Theme.h"

#include "ui/kit/Colors.h"

namespace vantrel::ui::kit {

using colour::Role;

namespace {

struct NeutralSurfaces {
    QColor surface;
    QColor surfaceDim;
    QColor surfaceBright;
    QColor containerLowest;
    QColor containerLow;
    QColor containerHigh;
    QColor containerHighest;
};

// Plain greys, so that the seed colour shows only where the containers carry
// it and the pages look the same whatever the scheme variant.
const NeutralSurfaces kLightSurfaces {QColor(0xFC, 0xFC, 0xFC), QColor(0xE2, 0xE2, 0xE2),
    QColor(0xFC, 0xFC, 0xFC), QColor(0xFF, 0xFF, 0xFF), QColor(0xF5, 0xF5, 0xF5), QColor(0xEB, 0xEB, 0xEB),
    QColor(0xE5, 0xE5, 0xE5)};
const NeutralSurfaces kDarkSurfaces {QColor(0x14, 0x14, 0x14), QColor(0x14, 0x14, 0x14),
    QColor(0x3A, 0x3A, 0x3A), QColor(0x0F, 0x0F, 0x0F), QColor(0x1C, 0x1C, 0x1C), QColor(0x27, 0x27, 0x27),
    QColor(0x32, 0x32, 0x32)};

// The shares of the primary colour in the tinted containers.
constexpr double kLightPrimaryShare = 0.08;
constexpr double kDarkPrimaryShare = 0.18;
constexpr double kLightSecondaryShare = 0.035;
constexpr double kDarkSecondaryShare = 0.08;

void put(colour::ColorScheme &scheme, Role role, QColor colour)
{
    scheme.colors[static_cast<std::size_t>(role)] = toArgb(colour);
}

} // namespace

QColor Theme::color(Role role) const
{
    return toQColor(scheme[role]);
}

colour::ColorScheme toPureBlack(const colour::ColorScheme &scheme)
{
    colour::ColorScheme black = scheme;
    put(black, Role::surface, QColor(0, 0, 0));
    put(black, Role::surfaceContainer, darken(toQColor(scheme[Role::surfaceContainer]), 5));
    return black;
}

colour::ColorScheme clientColorScheme(const colour::ColorScheme &generated)
{
    colour::ColorScheme scheme = generated;
    const NeutralSurfaces &neutral = generated.dark ? kDarkSurfaces : kLightSurfaces;
    const QColor base = generated.dark ? neutral.surface : QColor(255, 255, 255);
    const QColor primary = toQColor(generated[Role::primary]);
    const double primaryShare = generated.dark ? kDarkPrimaryShare : kLightPrimaryShare;
    const double secondaryShare = generated.dark ? kDarkSecondaryShare : kLightSecondaryShare;

    put(scheme, Role::background, neutral.surface);
    put(scheme, Role::surface, neutral.surface);
    put(scheme, Role::surfaceDim, neutral.surfaceDim);
    put(scheme, Role::surfaceBright, neutral.surfaceBright);
    put(scheme, Role::surfaceContainerLowest, neutral.containerLowest);
    put(scheme, Role::surfaceContainerLow, neutral.containerLow);
    put(scheme, Role::surfaceContainerHigh, neutral.containerHigh);
    put(scheme, Role::surfaceContainerHighest, neutral.containerHighest);
    put(scheme, Role::primaryContainer, blendOver(primary, base, primaryShare));
    put(scheme, Role::tertiaryContainer, blendOver(primary, base, primaryShare));
    put(scheme, Role::secondaryContainer, blendOver(primary, base, secondaryShare));
    // The generated content colours suit the generated containers, which
    // in fidelity schemes are the seed itself: on the pale (dark) tints
    // they would be pale (dark) too.
    put(scheme, Role::onPrimaryContainer, primary);
    put(scheme, Role::onTertiaryContainer, toQColor(generated[Role::tertiary]));
    put(scheme, Role::surfaceContainer, blendOver(primary, neutral.surface, secondaryShare));
    // No tint: elevation shows by shadow and container role only.
    scheme.colors[static_cast<std::size_t>(Role::surfaceTint)] = 0x00000000u;
    return scheme;
}

Theme buildClientTheme(
    const colour::ColorScheme &generated, ThemeMode mode, double textScale, const QString &fontFamily)
{
    Theme theme;
    theme.mode = mode;
    theme.scheme = clientColorScheme(generated);
    if (mode == ThemeMode::pureBlack) {
        theme.scheme = toPureBlack(theme.scheme);
        put(theme.scheme, Role::background, QColor(0, 0, 0));
        put(theme.scheme, Role::surfaceDim, QColor(0, 0, 0));
        put(theme.scheme, Role::surfaceContainerLowest, QColor(0, 0, 0));
        put(theme.scheme, Role::surfaceContainerLow, QColor(0x08, 0x08, 0x08));
        put(theme.scheme, Role::surfaceContainerHigh, QColor(0x12, 0x12, 0x12));
        put(theme.scheme, Role::surfaceContainerHighest, QColor(0x1A, 0x1A, 0x1A));
    }
    theme.textScale = clampTextScale(textScale);
    theme.text = baseTextTheme(fontFamily).scaled(theme.textScale);
    return theme;
}

} // namespace vantrel::ui::kit
