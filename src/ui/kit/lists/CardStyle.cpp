/*
 * Resolves the theme into a table of card looks and picks one by type, selection and state.
 * cardStyle fills the table and look reads it, so a new state or type needs a change in both.
 */
#include "ui/kit/lists/CardStyle.h"

#include "ui/kit/Colors.h"

namespace vantrel::ui::kit {

using colour::Role;

// Hovered and focused fall together as active, and a type other than filled counts as plain. The
// result refers to a member of this style, so it must be copied if the style is a temporary.
const CardLook &CardStyle::look(model::CommonCardType type, bool selected, CardState state) const
{
    const bool pressed = state == CardState::pressed;
    const bool active = state != CardState::idle;
    if (type == model::CommonCardType::filled) {
        if (selected) {
            return pressed ? filledSelectedPressed : filledSelected;
        }
        if (pressed) {
            return filledPressed;
        }
        return active ? filledActive : filledIdle;
    }
    if (selected) {
        if (pressed) {
            return plainSelectedPressed;
        }
        return active ? plainSelectedActive : plainSelectedIdle;
    }
    if (pressed) {
        return plainPressed;
    }
    return active ? plainActive : plainIdle;
}

CardStyle cardStyle(const Theme &theme)
{
    const QColor primary = theme.color(Role::primary);
    const QColor low = theme.color(Role::surfaceContainerLow);
    const QColor container = theme.color(Role::surfaceContainer);
    const QColor selectedContent = primary;
    const QColor content = theme.color(Role::onSurfaceVariant);

    CardStyle style;
    style.radius = theme.shapes.card;
    style.focusRing = theme.color(Role::secondary);

    // Filled cards have no border, so the fill alone tells their states apart: the blend figure
    // rises from 0.05 to 0.08 when pressed, and from 0.12 to 0.16 when selected.
    style.filledSelectedPressed = {blendOver(primary, low, 0.16), std::nullopt, selectedContent};
    style.filledSelected = {blendOver(primary, low, 0.12), std::nullopt, selectedContent};
    style.filledPressed = {blendOver(primary, container, 0.08), std::nullopt, content};
    style.filledActive = {blendOver(primary, container, 0.05), std::nullopt, content};
    style.filledIdle = {container, std::nullopt, content};

    style.plainSelectedPressed = {blendOver(primary, low, 0.14), opacity80(primary), selectedContent};
    style.plainSelectedActive = {blendOver(primary, low, 0.10), opacity80(primary), selectedContent};
    // Same fill as the active look above; only the border differs, at full strength here and
    // softened there.
    style.plainSelectedIdle = {blendOver(primary, low, 0.10), primary, selectedContent};
    style.plainPressed = {blendOver(primary, low, 0.06), opacity60(primary), content};
    style.plainActive = {blendOver(primary, low, 0.035), opacity60(primary), content};
    QColor idleBorder = theme.color(Role::outlineVariant);
    idleBorder.setAlphaF(0.48);
    style.plainIdle = {low, idleBorder, content};
    return style;
}

QMarginsF baseInfoEdgeInsets(const Theme &theme)
{
    const double inset = theme.ap(16);
    return {inset, inset, inset, inset};
}

} // namespace vantrel::ui::kit
