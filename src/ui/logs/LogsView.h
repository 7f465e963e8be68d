#pragma once

#include "async/Clock.h"
#include "model/CommonRecords.h"

#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <vector>

namespace vantrel::app {
class AppController;
}

namespace vantrel::ui::kit {
class CommonScaffold;
class NullStatus;
} // namespace vantrel::ui::kit

namespace vantrel::ui::common {
class AppLifecycle;
class LiveListFollow;
class PageVisibility;
} // namespace vantrel::ui::common

class QStackedLayout;

namespace vantrel::ui::logs {

class LogList;

// The page of the in-memory log. It mirrors the bounded history at most
// once per 300 ms and only while it can be seen, newest line on top,
// following new lines until the user scrolls; it filters by text and level
// chips and exports the whole log to a file the user picks.
class LogsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogsView)

public:
    static constexpr async::Duration kThrottle {300};

    LogsView(app::AppController &controller, async::Clock &clock, common::AppLifecycle *lifecycle = nullptr,
        QWidget *parent = nullptr);

    const model::LogsState &listState() const { return m_state; }
    kit::CommonScaffold *scaffold() const { return m_scaffold; }
    LogList *list() const { return m_list; }
    kit::NullStatus *emptyState() const { return m_empty; }
    bool showsEmpty() const;
    common::LiveListFollow *follow() const { return m_follow; }
    common::PageVisibility &visibility() const { return *m_visibility; }

    QCoro::Task<void> handleExport();

signals:
    void refreshed();

private:
    void scheduleUpdate();
    void setListState(model::LogsState next, bool rowsChanged = true);
    void showRows();

    app::AppController &m_controller;
    model::LogsState m_state;
    std::shared_ptr<const std::vector<model::Log>> m_latest;
    kit::CommonScaffold *m_scaffold;
    LogList *m_list;
    kit::NullStatus *m_empty;
    QStackedLayout *m_stack;
    common::LiveListFollow *m_follow;
    common::PageVisibility *m_visibility;
};

} // namespace vantrel::ui::logs
