#include "ui/shell/WindowManager.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "platform/desktop/AutoLaunch.h"
#include "ui/kit/Render.h"
#include "ui/shell/ExitGate.h"
#include "ui/shell/MainWindow.h"

#include <QEvent>
#include <QWindowStateChangeEvent>

namespace vantrel::ui::shell {

WindowManager::WindowManager(MainWindow &window, app::AppController &controller, kit::Render &render,
    platform::WindowExtManager *windowEvents, platform::AutoLaunch *autoLaunch)
    : QObject(&window)
    , m_window(window)
    , m_controller(controller)
    , m_render(render)
    , m_windowEvents(windowEvents)
    , m_autoLaunch(autoLaunch)
{
    setObjectName(QStringLiteral("windowManager"));
    window.installEventFilter(this);
    connect(&window, &MainWindow::closeRequested, this,
        [this] { async::detach(backOrExitAskedByUser(m_controller, &m_window)); });
    if (m_windowEvents != nullptr) {
        m_windowEvents->addListener(*this);
    }
    auto &settings = controller.root().configStates().appSettingProvider();
    settings.listen(this, [this](const model::AppSettingProps *previous, const model::AppSettingProps &now) {
        if (previous == nullptr || previous->autoLaunch == now.autoLaunch || m_autoLaunch == nullptr) {
            return;
        }
        // Quick toggles settle on the last value.
        const bool wanted = now.autoLaunch;
        m_controller.globalState().debouncer().call(
            model::FunctionTag::autoLaunch, this, [this, wanted] { m_autoLaunch->updateStatus(wanted); },
            async::Duration(kAutoLaunchDelayMs));
    });
}

WindowManager::~WindowManager()
{
    if (m_windowEvents != nullptr) {
        m_windowEvents->removeListener(*this);
    }
}

void WindowManager::onShouldTerminate()
{
    async::detach(m_controller.handleExit());
}

void WindowManager::log(const QString &line)
{
    m_controller.globalState().services().print().log(line);
}

bool WindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window) {
        return false;
    }
    auto &setting = m_controller.root().configStates().windowSettingProvider();
    switch (event->type()) {
    case QEvent::Move: {
        const QPoint at = m_window.pos();
        setting.update([&](model::WindowProps props) {
            props.top = at.y();
            props.left = at.x();
            return props;
        });
        break;
    }
    case QEvent::Resize: {
        // A maximised or minimised window keeps the size it will return to.
        if (m_window.isMaximized() || m_window.isMinimized() || m_window.isFullScreen()) {
            break;
        }
        const QSize size = m_window.size();
        setting.update([&](model::WindowProps props) {
            props.width = size.width();
            props.height = size.height();
            return props;
        });
        break;
    }
    case QEvent::WindowStateChange: {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        const bool wasMinimized = change->oldState().testFlag(Qt::WindowMinimized);
        if (m_window.isMinimized() && !wasMinimized) {
            m_controller.savePreferencesDebounce();
            log(QStringLiteral("minimize"));
            m_render.pause();
        } else if (wasMinimized && !m_window.isMinimized()) {
            log(QStringLiteral("restore"));
            m_render.resume();
        }
        break;
    }
    case QEvent::WindowActivate:
        log(QStringLiteral("focus"));
        m_render.resume();
        break;
    default:
        break;
    }
    return false;
}

} // namespace vantrel::ui::shell
