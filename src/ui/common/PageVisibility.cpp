/*
 * Decides whether a page is in view from the current page label, the routes that enclose it and
 * the application's state. A change of label or route leads to routesChanged, which works out the
 * selection and ends in sync; a change of the resumed state goes straight to sync. There the
 * inputs are combined, hiding is announced at once and showing only from the event loop.
 */
#include "ui/common/PageVisibility.h"

#include "ui/common/AppLifecycle.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/Route.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace vantrel::ui::common {

PageVisibility::PageVisibility(
    QWidget *page, model::PageLabel label, state::CurrentPageLabel &currentPage, AppLifecycle &lifecycle)
    : QObject(page)
    , m_page(page)
    , m_label(label)
    , m_appResumed(lifecycle.isResumed())
{
    m_labelSelected = currentPage.value() == label;
    currentPage.listen(this, [this](const model::PageLabel *, const model::PageLabel &now) {
        m_labelSelected = now == m_label;
        routesChanged();
    });
    connect(&lifecycle, &AppLifecycle::resumedChanged, this, [this](bool resumed) {
        m_appResumed = resumed;
        sync();
    });
    page->installEventFilter(this);
    followRoutes();
}

bool PageVisibility::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        followRoutes();
    }
    return QObject::eventFilter(watched, event);
}

void PageVisibility::followRoutes()
{
    QList<QPointer<kit::Route>> found;
    // Walks outward through nested navigators, from the page's route to the route around that
    // route's navigator. The page's own route therefore comes first in the list, which
    // routesChanged relies on.
    for (const QWidget *w = m_page; w != nullptr;) {
        kit::Route *route = kit::Route::of(w);
        if (route == nullptr) {
            break;
        }
        found.append(route);
        w = route->navigator() != nullptr ? route->navigator()->parentWidget() : nullptr;
    }
    // An unchanged chain keeps its connections; connecting again would run routesChanged twice per
    // signal.
    if (found != m_routes) {
        for (const QPointer<kit::Route> &route : std::as_const(m_routes)) {
            if (route != nullptr) {
                route->disconnect(this);
            }
        }
        m_routes = found;
        for (const QPointer<kit::Route> &route : std::as_const(m_routes)) {
            connect(route, &kit::Route::currentChanged, this, &PageVisibility::routesChanged);
        }
    }
    routesChanged();
}

void PageVisibility::routesChanged()
{
    // Inactive routes (not pushed yet, or popped) do not count: a page that is being built is
    // judged by its page label alone.
    m_routeCurrent = std::all_of(m_routes.begin(), m_routes.end(), [](const QPointer<kit::Route> &route) {
        return route == nullptr || !route->isActive() || route->isCurrent();
    });
    const kit::Route *own = m_routes.isEmpty() ? nullptr : m_routes.first().data();
    // A page above the navigator's first route can be selected without its label: with routes A
    // and B, a page in B needs no label, a page in A does.
    m_ownRoute = own != nullptr && own->navigator() != nullptr && own->isActive()
        && own->navigator()->routes().value(0) != own;
    m_pageSelected = m_labelSelected || (m_ownRoute && m_routeCurrent);
    sync();
}

void PageVisibility::sync()
{
    const bool visible = m_pageSelected && m_routeCurrent && m_appResumed;
    if (visible == m_visible) {
        return;
    }
    m_visible = visible;
    // Show, hide, show before the event loop runs, say generations 5, 6 and 7, leaves two timers,
    // and only the one holding 7 emits.
    const quint64 generation = ++m_generation;
    if (!visible) {
        emit visibleChanged(false);
        return;
    }
    // The frame that shows the page goes first; the page then starts its work.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation && m_visible) {
            emit visibleChanged(true);
        }
    });
}

} // namespace vantrel::ui::common
