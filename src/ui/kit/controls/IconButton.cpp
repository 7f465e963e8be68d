/*
 * Builds an icon-only ButtonBase whose style is worked out from its kind and the theme at each
 * call.
 */
#include "ui/kit/controls/IconButton.h"

#include "ui/kit/controls/CompactButtonThemes.h"

namespace vantrel::ui::kit {

IconButton::IconButton(
    IconButtonKind kind, const QString &iconName, const QString &accessibleName, QWidget *parent)
    : ButtonBase(parent, QAccessible::Button)
    , m_kind(kind)
{
    setIconName(iconName);
    setAccessibleName(accessibleName);
}

ButtonStyle IconButton::style() const
{
    ButtonStyle style = iconButtonStyle(theme(), m_kind);
    // The adjustment works on the finished kind style, so it has to come second.
    if (CommonMinIconButtonTheme::covers(this)) {
        style = CommonMinIconButtonTheme::adjust(style, theme());
    }
    return style;
}

} // namespace vantrel::ui::kit
