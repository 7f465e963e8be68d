#pragma once

#include "async/Clock.h"
#include "model/CommonRecords.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace vantrel::app {
class AppController;
}

namespace vantrel::ui::kit {
class CommonScaffold;
}

namespace vantrel::ui::common {
class AppLifecycle;
class LiveListFollow;
class PageVisibility;
} // namespace vantrel::ui::common

namespace vantrel::ui::connections {

class TrackerListBody;

// The page of the request history the core reported. It mirrors the
// bounded history at most once per 300 ms and only while it can be seen,
// newest on top, following new requests until the user scrolls.
class RequestsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestsView)

public:
    static constexpr async::Duration kThrottle {300};

    RequestsView(app::AppController &controller, async::Clock &clock,
        common::AppLifecycle *lifecycle = nullptr, QWidget *parent = nullptr);

    const model::TrackerInfosState &listState() const { return *m_state; }
    kit::CommonScaffold *scaffold() const { return m_scaffold; }
    TrackerListBody *body() const { return m_body; }
    common::LiveListFollow *follow() const { return m_follow; }
    common::PageVisibility &visibility() const { return *m_visibility; }
    // How many times the shown list took the history.
    int refreshCount() const { return m_refreshes; }

signals:
    void refreshed();

private:
    void scheduleUpdate();
    void setListState(model::TrackerInfosState next, bool rowsChanged = true);

    app::AppController &m_controller;
    std::shared_ptr<const model::TrackerInfosState> m_state;
    std::shared_ptr<const std::vector<model::TrackerInfo>> m_latest;
    kit::CommonScaffold *m_scaffold;
    TrackerListBody *m_body;
    common::LiveListFollow *m_follow;
    common::PageVisibility *m_visibility;
    int m_refreshes = 0;
};

} // namespace vantrel::ui::connections
