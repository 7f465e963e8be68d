/*
 * Sets up two ButtonBase kinds that store no finished style: style() builds it from theme() at
 * each call, so a new theme leaves nothing here to refresh.
 */
#include "ui/kit/controls/Fab.h"

namespace vantrel::ui::kit {

Fab::Fab(const QString &iconName, const QString &accessibleName, FabSize size, QWidget *parent)
    : ButtonBase(parent, QAccessible::Button)
    , m_size(size)
{
    setIconName(iconName);
    setAccessibleName(accessibleName);
}

ButtonStyle Fab::style() const
{
    return fabStyle(theme(), m_size);
}

ExtendedFab::ExtendedFab(const QString &iconName, const QString &text, QWidget *parent)
    : ButtonBase(parent, QAccessible::Button)
{
    setIconName(iconName);
    setText(text);
}

ButtonStyle ExtendedFab::style() const
{
    return extendedFabStyle(theme());
}

} // namespace vantrel::ui::kit
