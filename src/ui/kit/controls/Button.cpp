#include "ui/kit/controls/Button.h"

#include "ui/kit/controls/CompactButtonThemes.h"

namespace vantrel::ui::kit {

Button::Button(ButtonKind kind, const QString &text, QWidget *parent)
    : ButtonBase(parent, QAccessible::Button)
    , m_kind(kind)
{
    setText(text);
}

ButtonStyle Button::style() const
{
    ButtonStyle style = buttonStyle(theme(), m_kind);
    if ((m_kind == ButtonKind::filled || m_kind == ButtonKind::tonal)
        && CommonMinFilledButtonTheme::covers(this)) {
        style = CommonMinFilledButtonTheme::adjust(style);
    }
    return style;
}

} // namespace vantrel::ui::kit
