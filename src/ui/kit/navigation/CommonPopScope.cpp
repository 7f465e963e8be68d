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
    ask();
}

QCoro::Task<void> CommonPopScope::ask()
{
    QPointer<CommonPopScope> self(this);
    QPointer<Route> route(Route::of(this));
    bool allowed = true;
    if (m_onPop) {
        auto answer = m_onPop(this);
        allowed = co_await answer;
    }
    // The page may have closed, or been covered, while the answer was
    // pending; only the page still shown is popped.
    if (!allowed || self.isNull() || route.isNull() || !route->isCurrent()) {
        co_return;
    }
    if (Navigator *navigator = route->navigator()) {
        navigator->popRoute(route);
    }
}

} // namespace vantrel::ui::kit
