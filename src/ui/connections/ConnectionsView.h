#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"
#include "model/CommonRecords.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>

namespace vantrel::app {
class AppController;
}

namespace vantrel::ui::kit {
class CommonScaffold;
}

namespace vantrel::ui::common {
class AppLifecycle;
class PageVisibility;
} // namespace vantrel::ui::common

namespace vantrel::ui::connections {

class TrackerListBody;

// The page of the core's live connections. While it can be seen it asks the
// core for them once a second (the next request a second after the last
// answer, one at a time); it narrows them by search text and chain or
// process keywords, and closes one or all.
class ConnectionsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionsView)

public:
    static constexpr async::Duration kPollInterval {1000};

    // Without a lifecycle of its own the page follows the application's.
    ConnectionsView(app::AppController &controller, async::Clock &clock,
        common::AppLifecycle *lifecycle = nullptr, QWidget *parent = nullptr);
    ~ConnectionsView() override;

    const model::TrackerInfosState &listState() const { return *m_state; }
    kit::CommonScaffold *scaffold() const { return m_scaffold; }
    TrackerListBody *body() const { return m_body; }
    common::PageVisibility &visibility() const { return *m_visibility; }
    bool isPolling() const { return m_pollTimer.isActive() || m_inFlight; }
    quint64 pollGeneration() const { return m_generation; }

    void closeConnection(const QString &id);
    void closeAll();

signals:
    // A poll's answer was taken into the list (or dropped, or failed).
    void polled();

private:
    void startPolling();
    void stopPolling();
    QCoro::Task<void> poll(quint64 generation);
    // True when the core answered and the answer was taken.
    QCoro::Task<void> updateConnections();
    void setListState(model::TrackerInfosState next);

    app::AppController &m_controller;
    async::Clock &m_clock;
    std::shared_ptr<const model::TrackerInfosState> m_state;
    kit::CommonScaffold *m_scaffold;
    TrackerListBody *m_body;
    common::PageVisibility *m_visibility;
    async::TimerHandle m_pollTimer;
    quint64 m_generation = 0;
    bool m_inFlight = false;
};

} // namespace vantrel::ui::connections
