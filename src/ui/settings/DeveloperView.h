#pragma once

#include "app/AppController.h"

#include <QCoroTask>
#include <QWidget>

namespace vantrel::ui::kit {
class ListItem;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::settings {

// The developer-mode switch and the test and maintenance actions: a test
// notice, a burst of log entries, clearing all data and flipping the
// loading flag.
class DeveloperView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeveloperView)

public:
    static constexpr int kTestLogCount = 1000;

    explicit DeveloperView(app::AppController &controller, QWidget *parent = nullptr);

    kit::ListItem *developerSwitch() const { return m_switch; }
    kit::ListItem *messageTestRow() const { return m_messageTest; }
    kit::ListItem *logsTestRow() const { return m_logsTest; }
    kit::ListItem *clearDataRow() const { return m_clearData; }
    kit::ListItem *loadTestRow() const { return m_loadTest; }

private:
    void writeTestLogs();
    QCoro::Task<void> clearData();
    void flipLoading();

    app::AppController &m_controller;
    kit::ListItem *m_switch = nullptr;
    kit::ListItem *m_messageTest = nullptr;
    kit::ListItem *m_logsTest = nullptr;
    kit::ListItem *m_clearData = nullptr;
    kit::ListItem *m_loadTest = nullptr;
    kit::ThemeListener *m_insetListener = nullptr;
};

} // namespace vantrel::ui::settings
