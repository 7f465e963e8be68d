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
    ask(Road::back);
}

void CommonPopScope::leaveRequested(bool ending)
{
    ask(ending ? Road::end : Road::leave);
}

CommonPopScope *CommonPopScope::scopeOf(const QWidget *inside)
{
    for (QWidget *w = const_cast<QWidget *>(inside); w != nullptr; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<CommonPopScope *>(w)) {
            return scope;
        }
    }
    return nullptr;
}

void CommonPopScope::leaveToUser(const QWidget *inside)
{
    if (CommonPopScope *scope = scopeOf(inside)) {
        scope->m_leftToUser = true;
    }
}

bool CommonPopScope::isLeaving(const QWidget *inside)
{
    const CommonPopScope *scope = scopeOf(inside);
    return scope != nullptr && scope->m_road != Road::back;
}

bool CommonPopScope::isEnding(const QWidget *inside)
{
    const CommonPopScope *scope = scopeOf(inside);
    return scope != nullptr && scope->m_road == Road::end;
}

QCoro::Task<void> CommonPopScope::ask(Road road)
{
    QPointer<CommonPopScope> self(this);
    QPointer<Route> route(Route::of(this));
    bool allowed = true;
    ++m_asking;
    m_road = road;
    m_leftToUser = false;
    try {
        if (m_onPop) {
            auto answer = m_onPop(this);
            allowed = co_await answer;
        }
    } catch (...) {
        // A question that failed is no longer open: the page stays, and the next road asks anew.
        if (!self.isNull()) {
            --m_asking;
            m_road = Road::back;
        }
        throw;
    }
    if (self.isNull()) {
        co_return;
    }
    --m_asking;
    m_road = Road::back;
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
