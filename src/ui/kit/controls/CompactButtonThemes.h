#pragma once

#include "ui/kit/controls/ControlStyles.h"

class QWidget;

namespace vantrel::ui::kit {

// The compact look of the filled (and tonal) buttons inside a widget: 8 on
// the left and right, none above and below, corners of 8, compact density
// and no extra tap target around the container.
class CommonMinFilledButtonTheme final {
public:
    // Every filled button inside `scope`, now or later, takes the look.
    static void apply(QWidget *scope);
    static bool covers(const QWidget *widget);
    static ButtonStyle adjust(ButtonStyle style);
};

// The same for icon buttons: 4 on the left and right, 20 icons, corners of 8.
class CommonMinIconButtonTheme final {
public:
    static void apply(QWidget *scope);
    static bool covers(const QWidget *widget);
    static ButtonStyle adjust(ButtonStyle style, const Theme &theme);
};

} // namespace vantrel::ui::kit
