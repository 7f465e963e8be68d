#include "ui/kit/ThemeListener.h"

#include "ui/kit/ThemeOverride.h"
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
    if (m_override != nullptr) {
        return m_override->theme();
    }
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
    // An override wins over the window's scope, as in themeOf(); its owner
    // follows the scope itself, so only the override is listened to.
    ThemeOverride *overridden = ThemeOverride::of(m_widget);
    ThemeScope *scope = ThemeScope::of(m_widget);
    if (overridden == m_override && scope == m_scope) {
        return;
    }
    disconnect(m_connection);
    m_override = overridden;
    m_scope = scope;
    if (overridden != nullptr) {
        m_connection = connect(overridden, &ThemeOverride::themeChanged, this, [this] { m_onChange(); });
    } else if (scope != nullptr) {
        m_connection = connect(scope, &ThemeScope::themeChanged, this, [this] { m_onChange(); });
    }
    m_onChange();
}

} // namespace vantrel::ui::kit
