#pragma once

#include "ui/shell/tray/Tray.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel::app {
class AppController;
struct RunFacilities;
struct ShellFacilities;
} // namespace vantrel::app

namespace vantrel::ui::kit {
class Render;
}

namespace vantrel::ui::shell {

// Keeps the tray in step with the tray state through the controller, shows
// the window on a left click on the icon, and keeps the window rendering a
// while after a menu click so the change it made is seen.
class TrayManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayManager)

public:
    TrayManager(app::AppController &controller, viewstate::ProxyGroupViewStates &groups, kit::Render &render,
        std::function<void()> showWindow, std::optional<bool> hasHost = std::nullopt,
        QObject *parent = nullptr);

    // The controller's two ways to rebuild the tray.
    void fill(app::ShellFacilities &shell, app::RunFacilities &run);

    Tray &tray() { return *m_tray; }
    // The window whose open pages the tray's Exit asks about first.
    void setWindow(QWidget *window) { m_window = window; }

private:
    app::AppController &m_controller;
    viewstate::DerivedHandle<viewstate::TrayState> m_state;
    Tray *m_tray;
    QPointer<QWidget> m_window;
};

} // namespace vantrel::ui::shell
