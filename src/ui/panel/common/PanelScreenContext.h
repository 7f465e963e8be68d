#pragma once

#include "panel/state/ShopNotifier.h"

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
class CommerceRepository;
class ConfigNotifier;
class ExternalUrlOpener;
class NoticeNotifier;
class OnlineSupportSessionControl;
class PanelImageCache;
class StorageService;
class UserNotifier;
} // namespace vantrel::panel

namespace vantrel::ui::kit {
class SnackBarHost;
}

namespace vantrel::ui::panel {

// What a panel screen takes from the program: the panel client's state containers and
// services, the controller, the state root, the clock and the window's snack bars. Everything
// referenced outlives the screens; the screens only use it.
struct PanelScreenContext {
    vantrel::panel::ConfigNotifier &config;
    vantrel::panel::UserNotifier &user;
    vantrel::panel::ShopNotifier &shop;
    vantrel::panel::NoticeNotifier &notices;
    // The plan the shop opens for a renewal, and the plan whose traffic reset it sells; the
    // account card sets them, the shop reads and clears them.
    vantrel::panel::PendingRenewPlanIdNotifier &pendingRenewPlanId;
    vantrel::panel::PendingResetPlanIdNotifier &pendingResetPlanId;
    vantrel::panel::CommerceRepository &commerce;
    vantrel::panel::StorageService &storage;
    vantrel::panel::PanelImageCache &imageCache;
    vantrel::panel::ExternalUrlOpener &urlOpener;
    vantrel::panel::OnlineSupportSessionControl &support;
    app::AppController &controller;
    state::StateRoot &root;
    async::Clock &clock;
    kit::SnackBarHost &snackBars;
};

} // namespace vantrel::ui::panel
