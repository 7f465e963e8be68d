#include "ui/shell/tray/TrayManager.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "ui/kit/Render.h"
#include "ui/shell/ExitGate.h"

namespace vantrel::ui::shell {

TrayManager::TrayManager(app::AppController &controller, viewstate::ProxyGroupViewStates &groups,
    kit::Render &render, std::function<void()> showWindow, std::optional<bool> hasHost, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_state(groups.trayStateProvider())
{
    setObjectName(QStringLiteral("trayManager"));
    QPointer<kit::Render> renderer = &render;
    Tray::Handlers handlers;
    handlers.show = showWindow;
    handlers.updateStart = [&controller] { controller.updateStart(); };
    handlers.changeMode = [&controller](model::Mode mode) { controller.changeMode(mode); };
    handlers.updateTun = [&controller] { controller.updateTun(); };
    handlers.updateSystemProxy = [&controller] { controller.updateSystemProxy(); };
    handlers.updateAutoLaunch = [&controller] { controller.updateAutoLaunch(); };
    // The user's own exit: what is open on the window is asked about first.
    handlers.exit = [this] { async::detach(exitAskedByUser(m_controller, m_window)); };
    // A hidden window renders what the click changed, then pauses again.
    handlers.afterClick = [renderer] {
        if (renderer != nullptr) {
            renderer->active();
        }
    };
    m_tray = new Tray(std::move(handlers), hasHost, this);
    connect(m_tray, &Tray::iconPressed, this, [showWindow] {
        if (showWindow) {
            showWindow();
        }
    });
    m_state->listen(this, [this](const viewstate::TrayState *previous, const viewstate::TrayState &now) {
        if (previous == nullptr || !(*previous == now)) {
            m_controller.updateTray(false);
        }
    });
}

void TrayManager::fill(app::ShellFacilities &shell, app::RunFacilities &run)
{
    // The facilities outlive the shell; the tray state is read through the manager while it lives.
    QPointer<TrayManager> self = this;
    shell.updateTray = [self](bool force, bool expired) {
        if (self != nullptr) {
            self->m_tray->update(force, expired, self->m_state->value());
        }
    };
    app::AppController *controller = &m_controller;
    run.updateTray = [controller] { controller->updateTray(true); };
}

} // namespace vantrel::ui::shell
