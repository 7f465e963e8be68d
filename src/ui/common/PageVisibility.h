#pragma once

#include "model/Enums.h"
#include "state/RunTimeContainers.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace vantrel::ui::kit {
class Route;
}

namespace vantrel::ui::common {

class AppLifecycle;

// Whether a page of the home view can be seen: its page is the selected
// one, every route that holds it is the current one of its navigator, and
// the application is resumed. A page opened as a route of its own (pushed
// rather than being a navigator's home) counts as selected while that route
// is current, whatever page the home view has selected. Becoming visible is
// reported on the next turn of the event loop, after the frame that shows
// the page; becoming invisible at once.
class PageVisibility final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageVisibility)

public:
    PageVisibility(
        QWidget *page, model::PageLabel label, state::CurrentPageLabel &currentPage, AppLifecycle &lifecycle);

    bool isVisible() const { return m_visible; }
    bool isPageSelected() const { return m_pageSelected; }
    bool isRouteCurrent() const { return m_routeCurrent; }
    bool isAppResumed() const { return m_appResumed; }

signals:
    void visibleChanged(bool visible);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Finds the routes that hold the page again: it is placed after it is built, and may move.
    void followRoutes();
    void routesChanged();
    void sync();

    QPointer<QWidget> m_page;
    model::PageLabel m_label;
    QList<QPointer<kit::Route>> m_routes;
    bool m_ownRoute = false;
    bool m_labelSelected = false;
    bool m_pageSelected = false;
    bool m_routeCurrent = true;
    bool m_appResumed = true;
    bool m_visible = false;
    // Raised on every change, so a pending report of an older change is dropped.
    quint64 m_generation = 0;
};

} // namespace vantrel::ui::common
