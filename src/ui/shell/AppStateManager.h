#pragma once

#include "layoutstate/LayoutStates.h"
#include "viewstate/ConfigViewStates.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>

class QWidget;

namespace vantrel::app {
class AppController;
class DetectionState;
} // namespace vantrel::app

namespace vantrel::viewstate {
class LayoutViewStates;
}

namespace vantrel::ui::kit {
class Render;
}

namespace vantrel::ui::shell {

// Where the client stands as the window shows it.
enum class Lifecycle { resumed, inactive, hidden, paused, detached };

// Turns the window's life into the controller's reactions: going to the
// background saves the preferences once and flushes the log each time;
// coming back resumes rendering, empties the delay table when it had been in
// the background, and retries the public-IP check, unless a newer change
// overtook it before the frame ended. A theme change of the system updates
// the brightness, a mouse move over the window resumes rendering, and the
// dashboard's network card starts the IP check.
class AppStateManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppStateManager)

public:
    // The background steps; empty ones are the controller's and the diagnostic log's.
    struct Steps {
        std::function<QCoro::Task<void>()> savePreferences;
        std::function<QCoro::Task<void>()> flushLog;
    };

    AppStateManager(app::AppController &controller, kit::Render &render, app::DetectionState &detection,
        viewstate::LayoutViewStates &layout, QWidget &window, Steps steps = {});

    void handleLifecycle(Lifecycle state);
    Lifecycle lifecycle() const { return m_current; }
    bool inBackground() const { return m_inBackground; }

    static QString lifecycleName(Lifecycle state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followWindow(Lifecycle state);
    void scheduleIpRetry(int generation);
    QCoro::Task<void> saveInBackground();
    void log(const QString &line, model::LogLevel level);

    app::AppController &m_controller;
    kit::Render &m_render;
    app::DetectionState &m_detection;
    QWidget &m_window;
    Steps m_steps;
    viewstate::DerivedHandle<layoutstate::NetworkCheckTrigger> m_checkIp;
    bool m_inBackground = false;
    int m_lifecycleGeneration = 0;
    Lifecycle m_current = Lifecycle::resumed;
    QPointer<QObject> m_nativeWindow;
};

} // namespace vantrel::ui::shell
