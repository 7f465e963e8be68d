#include "ui/kit/Styles.h"

namespace vantrel::ui::kit {

using colour::Role;

TextStyle plainTextStyle(const Theme &theme)
{
    return theme.text.bodyMedium().withColor(theme.color(Role::onSurface));
}

ChipStyle chipStyle(const Theme &theme)
{
    ChipStyle style;
    // Heights and paddings from _md-comp-assist-chip.scss (@material/web
    // 2.5.0); the radius is the client's own.
    style.height = theme.ap(32);
    style.radius = theme.shapes.chip;
    style.border = theme.color(Role::outlineVariant);
    style.background = theme.color(Role::surface);
    style.content = theme.color(Role::onSurfaceVariant);
    style.disabledContent = theme.color(Role::onSurface);
    style.disabledContent.setAlphaF(static_cast<float>(theme.states.disabled));
    style.stateLayer = theme.color(Role::onSurfaceVariant);
    style.focusRing = theme.color(Role::secondary);
    style.label = theme.text.labelLarge();
    style.iconSize = theme.ap(18);
    style.padding = theme.ap(8);
    style.labelPadding = 4;
    style.states = theme.states;
    return style;
}

TooltipStyle tooltipStyle(const Theme &theme)
{
    // The plain tooltip of _md-comp-plain-tooltip.scss: inverse surface,
    // body-small text, extra-small corners.
    TooltipStyle style;
    style.background = theme.color(Role::inverseSurface);
    style.text = theme.text.bodySmall().withColor(theme.color(Role::inverseOnSurface));
    style.padding = QMarginsF(theme.ap(8), theme.ap(4), theme.ap(8), theme.ap(4));
    style.radius = theme.shapes.tooltip;
    return style;
}

} // namespace vantrel::ui::kit
