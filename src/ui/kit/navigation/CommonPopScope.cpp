#include "ui/kit/navigation/CommonPopScope.h"

#include "ui/kit/navigation/Navigator.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vantrel::ui::kit {

CommonPopScope::CommonPopScope(QWidget *child, OnPop onPop, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_onPop(std::move(onPop))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

void CommonPopScope::backRequested()
{
    ask(false);
}

void CommonPopScope::leaveRequested()
{
    ask(true);
}

bool CommonPopScope::isLeaving(const QWidget *inside)
{
    for (const QWidget *w = inside; w != nullptr; w = w->parentWidget()) {
        if (const auto *scope = qobject_cast<const CommonPopScope *>(w)) {
            return scope->m_leaving;
        }
    }
    return false;
}

QCoro::Task<void> CommonPopScope::ask(bool leaving)
{
    QPointer<CommonPopScope> self(this);
    QPointer<Route> route(Route::of(this));
    bool allowed = true;
    ++m_asking;
    m_leaving = leaving;
    if (m_onPop) {
        auto answer = m_onPop(this);
        allowed = co_await answer;
    }
    if (self.isNull()) {
        co_return;
    }
    --m_asking;
    m_leaving = false;
    // The page may have closed, or been covered, while the answer was
    // pending; only the page still shown is popped.
    if (allowed && !route.isNull() && route->isCurrent()) {
        if (Navigator *navigator = route->navigator()) {
            navigator->popRoute(route);
        }
    }
    emit self->answered();
}

} // namespace vantrel::ui::kit
