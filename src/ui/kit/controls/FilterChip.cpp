#include "ui/kit/controls/FilterChip.h"

namespace vantrel::ui::kit {

FilterChip::FilterChip(const QString &text, QWidget *parent)
    : ButtonBase(parent, QAccessible::CheckBox)
{
    setText(text);
    setCheckable(true);
    // The check mark appears and goes without the chip changing its width.
    connect(this, &QAbstractButton::toggled, this, [this] { updateGeometry(); });
}

ButtonStyle FilterChip::style() const
{
    return filterChipStyle(theme());
}

QString FilterChip::shownIcon() const
{
    return isChecked() ? QStringLiteral("check") : iconName();
}

} // namespace vantrel::ui::kit
