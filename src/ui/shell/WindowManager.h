#pragma once

#include "platform/desktop/WindowExtManager.h"

#include <QObject>
#include <QPointer>

namespace vantrel::platform {
class AutoLaunch;
}

namespace vantrel::app {
class AppController;
}

namespace vantrel::ui::kit {
class Render;
}

namespace vantrel::ui::shell {

class MainWindow;

// Turns the window's events into the client's reactions: moves and resizes
// are stored in the window settings, minimising saves soon and pauses
// rendering, a restore or focus resumes it, a close request hides or ends
// as the settings say, and the system's request to end runs the orderly
// exit. It also keeps the start-with-the-system entry in step with its
// setting.
class WindowManager final : public QObject, public platform::WindowExtListener {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowManager)

public:
    static constexpr int kAutoLaunchDelayMs = 600;

    WindowManager(MainWindow &window, app::AppController &controller, kit::Render &render,
        platform::WindowExtManager *windowEvents, platform::AutoLaunch *autoLaunch);
    ~WindowManager() override;

    void onShouldTerminate() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void log(const QString &line);

    MainWindow &m_window;
    app::AppController &m_controller;
    kit::Render &m_render;
    platform::WindowExtManager *m_windowEvents;
    platform::AutoLaunch *m_autoLaunch;
};

} // namespace vantrel::ui::shell
