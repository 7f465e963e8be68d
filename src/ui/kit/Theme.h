#pragma once

#include "colour/ColorScheme.h"
#include "ui/kit/TextStyle.h"

#include <QColor>

namespace vantrel::ui::kit {

// Corner radii. The component radii are the client's own; the scale below
// them is Material 3's (tokens/versions/v0_192/_md-sys-shape.scss of
// @material/web 2.5.0).
struct Shapes {
    double chip = 10;
    double button = 12;
    double input = 12;
    double snackBar = 12;
    double card = 14;
    double dialog = 16;
    double sheet = 16;
    double menu = 16;
    double tooltip = 4;

    double extraSmall = 4;
    double small = 8;
    double medium = 12;
    double large = 16;
    double extraLarge = 28;

    bool operator==(const Shapes &) const = default;
};

// State-layer and disabled opacities as fractions.
struct StateOpacities {
    double hover = 0.08;
    double focus = 0.10;
    double press = 0.10;
    double disabled = 0.38;
    double disabledContainer = 0.12;

    bool operator==(const StateOpacities &) const = default;
};

enum class ThemeMode { light, dark, pureBlack };

// Everything a part needs to look right: colours, type, spacing and shape.
// A plain value; ThemeScope hands the current one to the widgets.
struct Theme {
    colour::ColorScheme scheme;
    ThemeMode mode = ThemeMode::light;
    // The clamped text scale the type and the spacing were built with.
    double textScale = 1.0;
    TextTheme text;
    Shapes shapes;
    StateOpacities states;

    bool dark() const { return mode != ThemeMode::light; }
    QColor color(colour::Role role) const;
    // A length scaled for the interface text size: spacing grows half as fast
    // as text.
    double ap(double length) const { return length * ((textScale - 1.0) * 0.5 + 1.0); }

    bool operator==(const Theme &) const = default;
};

// The same scheme with an opaque black surface and the surface container
// darkened by 5; every other role unchanged.
colour::ColorScheme toPureBlack(const colour::ColorScheme &scheme);

// The client's adjustment of a generated scheme: surfaces from a fixed
// neutral palette per brightness, containers tinted by the primary colour, no
// surface tint.
colour::ColorScheme clientColorScheme(const colour::ColorScheme &generated);

// The client theme: the generated scheme for the mode's brightness (dark for
// pure black too), adjusted as above, with the type scale at the clamped
// text scale.
Theme buildClientTheme(
    const colour::ColorScheme &generated, ThemeMode mode, double textScale, const QString &fontFamily = {});

} // namespace vantrel::ui::kit
