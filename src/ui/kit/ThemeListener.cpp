#include "ui/kit/ThemeListener.h"

#include "ui/kit/ThemeScope.h"

#include <QEvent>
#include <QWidget>

namespace vantrel::ui::kit {

ThemeListener::ThemeListener(QWidget *widget, std::function<void()> onChange)
    : QObject(widget)
    , m_widget(widget)
    , m_onChange(std::move(onChange))
{
    widget->installEventFilter(this);
    attach();
}

const Theme &ThemeListener::theme() const
{
    return m_scope != nullptr ? m_scope->theme() : fallbackTheme();
}

bool ThemeListener::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        attach();
    }
    return false;
}

void ThemeListener::attach()
{
    ThemeScope *scope = ThemeScope::of(m_widget);
    if (scope == m_scope) {
        return;
    }
    disconnect(m_connection);
    m_scope = scope;
    if (scope != nullptr) {
        m_connection = connect(scope, &ThemeScope::themeChanged, this, [this] { m_onChange(); });
    }
    m_onChange();
}

} // namespace vantrel::ui::kit
