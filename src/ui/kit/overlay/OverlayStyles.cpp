#include "ui/kit/overlay/OverlayStyles.h"

namespace vantrel::ui::kit {

using colour::Role;

SheetStyle sheetStyle(const Theme &theme)
{
    SheetStyle style;
    style.background = theme.color(Role::surface);
    style.outline = theme.color(Role::outlineVariant);
    style.outline.setAlphaF(0.32F);
    // _md-comp-sheet-bottom.scss (@material/web 2.5.0): the drag handle
    // 32 x 4 in on-surface-variant; the top corners are the client's.
    style.bottomSheetRadius = theme.shapes.sheet;
    style.dragHandle = theme.color(Role::onSurfaceVariant);
    style.dragHandle.setAlphaF(0.36F);
    style.scrim = QColor(0, 0, 0, 138);
    style.title = theme.text[TextRole::titleLarge];
    style.titleColor = theme.color(Role::onSurface);
    style.barHeight = theme.ap(64);
    return style;
}

DialogStyle dialogStyle(const Theme &theme)
{
    // _md-comp-dialog.scss: surface-container-high, headline-small title,
    // body-medium supporting text; the corners are the client's.
    DialogStyle style;
    style.background = theme.color(Role::surfaceContainerHigh);
    style.radius = theme.shapes.dialog;
    style.title = theme.text[TextRole::headlineSmall].withColor(theme.color(Role::onSurface));
    style.body = theme.text.bodyMedium().withColor(theme.color(Role::onSurfaceVariant));
    style.scrim = QColor(0, 0, 0, 97);
    return style;
}

PopupMenuStyle popupMenuStyle(const Theme &theme)
{
    PopupMenuStyle style;
    style.background = theme.color(Role::surfaceContainerLow);
    style.border = theme.color(Role::outlineVariant);
    style.border.setAlphaF(0.38F);
    style.content = theme.color(Role::onSurface);
    style.danger = theme.color(Role::error);
    style.divider = theme.color(Role::outlineVariant);
    style.label = theme.text.bodyMedium();
    style.label.size = 15;
    style.subTitle = theme.text.bodySmall();
    style.subTitleColor = theme.color(Role::onSurfaceVariant);
    style.subTitleColor.setAlpha(204);
    return style;
}

} // namespace vantrel::ui::kit
