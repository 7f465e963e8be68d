#pragma once

#include "panel/records/AppConfig.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace vantrel::async {
class Clock;
}

namespace vantrel::state {
class StateRoot;
}

namespace vantrel::app {
class AppController;
}

namespace vantrel::panel {
class ConfigNotifier;
class PanelImageCache;
class StorageService;
class UserNotifier;
} // namespace vantrel::panel

namespace vantrel::ui::kit {
class SnackBarHost;
}

namespace vantrel::ui::panel {

// What the sign-in screens take from the program. Everything referenced outlives them.
struct AuthScreenContext {
    // Opens the support chat beside the caller at the given sheet width; completes when the
    // chat sheet has closed.
    using OpenSupport = std::function<QCoro::Task<void>(
        QWidget *caller, QString link, vantrel::panel::ChatType chatType, double width)>;

    vantrel::panel::ConfigNotifier &config;
    vantrel::panel::UserNotifier &user;
    app::AppController &controller;
    state::StateRoot &root;
    async::Clock &clock;
    // The remembered sign-in form; none: the fields start empty.
    vantrel::panel::StorageService *storage = nullptr;
    // Where the logo is warmed; none: nothing is warmed.
    vantrel::panel::PanelImageCache *imageCache = nullptr;
    // The window's snack bars; none: the start-up page keeps its own over itself.
    kit::SnackBarHost *snackBars = nullptr;
    // Empty: there is no support button.
    OpenSupport openOnlineSupport;
    // Hand the proxy's run time to the panel configuration. Off where the program already
    // does, so a change reloads the configuration once.
    bool forwardRunTime = true;
};

} // namespace vantrel::ui::panel
