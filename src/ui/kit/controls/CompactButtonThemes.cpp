#include "ui/kit/controls/CompactButtonThemes.h"

#include <QWidget>

namespace vantrel::ui::kit {

namespace {

constexpr auto kMinFilledProperty = "vantrelMinFilledButtonTheme";
constexpr auto kMinIconProperty = "vantrelMinIconButtonTheme";
// Compact density takes 8 off the standard height and minimum width.
constexpr double kCompactDensity = 8;
constexpr double kCompactRadius = 8;

bool coveredBy(const QWidget *widget, const char *property)
{
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        if (w->property(property).toBool()) {
            return true;
        }
    }
    return false;
}

} // namespace

void CommonMinFilledButtonTheme::apply(QWidget *scope)
{
    scope->setProperty(kMinFilledProperty, true);
}

bool CommonMinFilledButtonTheme::covers(const QWidget *widget)
{
    return coveredBy(widget, kMinFilledProperty);
}

ButtonStyle CommonMinFilledButtonTheme::adjust(ButtonStyle style)
{
    style.padding = 8;
    style.iconPadding = 8;
    style.radius = kCompactRadius;
    style.height -= kCompactDensity;
    style.minWidth = std::max(0.0, style.minWidth - kCompactDensity);
    return style;
}

void CommonMinIconButtonTheme::apply(QWidget *scope)
{
    scope->setProperty(kMinIconProperty, true);
}

bool CommonMinIconButtonTheme::covers(const QWidget *widget)
{
    return coveredBy(widget, kMinIconProperty);
}

ButtonStyle CommonMinIconButtonTheme::adjust(ButtonStyle style, const Theme &theme)
{
    // 20 of icon and 4 either side would be 28 wide; compact density still
    // keeps the square at 32.
    style.iconSize = theme.ap(20);
    style.padding = 4;
    style.iconPadding = 4;
    style.radius = kCompactRadius;
    style.height = std::max(style.iconSize + 2 * style.padding, style.height - kCompactDensity);
    style.width = style.height;
    return style;
}

} // namespace vantrel::ui::kit
