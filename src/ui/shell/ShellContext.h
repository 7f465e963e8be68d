#pragma once

#include "app/AppController.h"
#include "app/GlobalState.h"
#include "async/Clock.h"
#include "colour/SystemColours.h"
#include "viewstate/LayoutViewStates.h"

#include <QString>

#include <QCoroTask>

#include <functional>

class QWidget;

namespace vantrel::platform {
class AutoLaunch;
class PlatformLookSource;
class WindowExtManager;
} // namespace vantrel::platform

namespace vantrel::app {
class ClientGraph;
class DetectionState;
} // namespace vantrel::app

namespace vantrel::panel {
class ConfigNotifier;
class StorageService;
class UserNotifier;
} // namespace vantrel::panel

namespace vantrel::ui::shell {

// What the shell takes from the program's graph. Everything referenced
// outlives the shell; the graph builds it, the shell only uses it.
struct ShellContext {
    app::GlobalState &globalState;
    // The one controller of the run; the shell starts its init after the
    // first painted frame.
    app::AppController &controller;
    async::Clock &clock;
    viewstate::LayoutViewStates &layout;
    // The system colours the themes fall back on without a chosen colour.
    const colour::SystemColourState &systemColours;
    ::vantrel::panel::ConfigNotifier &panelConfig;
    ::vantrel::panel::UserNotifier &user;

    // The graph's facilities: the shell fills the window-facing slots
    // (hideWindow, isWindowVisible, back, exitProcess, platformBrightness;
    // showWindow and confirm) and hands both to the controller again.
    app::ShellFacilities &shellFacilities;
    app::RunFacilities &runFacilities;
    // Filled by the shell: a message that cannot be dismissed, for a failure
    // that ends the client; the graph then runs the orderly exit.
    // Completes once the user has read it.
    std::function<QCoro::Task<void>(QString)> &fatalPresenter;

    // The system's request to end, when the platform sends one.
    platform::WindowExtManager *windowEvents = nullptr;
    // Start-with-the-system registration; absent where there is none.
    platform::AutoLaunch *autoLaunch = nullptr;
    // Opens the tools settings beside the current page; the shell fills it
    // when the graph leaves it empty.
    std::function<void(QWidget *context)> openToolsSettings;
    // The controller's start-up as the program runs it (its facilities handed over first);
    // empty: the controller's own init.
    std::function<QCoro::Task<void>()> initController;
    // Filled by the shell: the public-IP check that the dashboard's network card shows.
    app::DetectionState *detectionState = nullptr;
    // The loaded graph, for the panel screens' parts; none: the panel pages stay placeholders.
    app::ClientGraph *graph = nullptr;
    // The panel client's memory, for the sign-in form it remembers; none: the form starts empty.
    ::vantrel::panel::StorageService *panelStorage = nullptr;
    // The system's look and languages, which the theme and the language follow; none: the
    // graph's, or without a graph the built-in values.
    platform::PlatformLookSource *look = nullptr;
};

} // namespace vantrel::ui::shell
