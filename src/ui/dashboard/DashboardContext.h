#pragma once

#include "model/Enums.h"
#include "panel/records/AppConfig.h"
#include "panel/records/PanelRecords.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vantrel::app {
class AppController;
} // namespace vantrel::app

namespace vantrel::async {
class Clock;
} // namespace vantrel::async

namespace vantrel::panel {
class ConfigNotifier;
class UserNotifier;
} // namespace vantrel::panel

namespace vantrel::viewstate {
class ProxyGroupViewStates;
} // namespace vantrel::viewstate

namespace vantrel::ui::editor {
struct EditorImports;
} // namespace vantrel::ui::editor

namespace vantrel::ui::common {
class AppLifecycle;
} // namespace vantrel::ui::common

namespace vantrel::ui::dashboard {

// The panel's parts the dashboard shows. Each is optional: an empty one
// leaves its slot empty and hides the button that would open it.
struct DashboardPanelParts {
    // The scrolling notice line; it opens `showNoticePopup` itself when tapped.
    std::function<QWidget *()> noticeBanner;
    // The notice centre, shown in a side sheet.
    std::function<QWidget *()> noticePage;
    // The panel's pop-up for one notice; completes when it is closed.
    std::function<QCoro::Task<void>(QWidget *context, ::vantrel::panel::UserNotice notice)> showNoticePopup;
    // The notice due to pop up now, or none (each revision once).
    std::function<QCoro::Task<std::optional<::vantrel::panel::UserNotice>>()> popupNotice;
    // The account card; `compact` on short pages.
    std::function<QWidget *(bool compact)> accountCard;
    // The support chat, at the given sheet width.
    std::function<void(QWidget *context, QString chatLink, model::ChatType chatType, double width)>
        openOnlineSupport;
};

// The group tabs of the node sheet, built for a column count, and the delay
// test of their current group.
struct NodeSheetTabs {
    QWidget *view = nullptr;
    std::function<QCoro::Task<void>()> delayCurrentGroup;
};

// A settings row of the options sheets; an empty builder leaves the row out.
using RowBuilder = std::function<QWidget *(QWidget *parent)>;

// What the dashboard takes from the program. Screens it may not reach itself
// (the proxy tabs, the landing-proxy manager, the settings rows) come in as
// builders that the shell fills.
struct DashboardContext {
    DashboardContext(app::AppController &appController, async::Clock &appClock,
        viewstate::ProxyGroupViewStates &groupStates, ::vantrel::panel::ConfigNotifier &panelConfigNotifier,
        ::vantrel::panel::UserNotifier &userNotifier)
        : controller(appController)
        , clock(appClock)
        , groups(groupStates)
        , panelConfig(panelConfigNotifier)
        , user(userNotifier)
    {
    }

    app::AppController &controller;
    async::Clock &clock;
    viewstate::ProxyGroupViewStates &groups;
    ::vantrel::panel::ConfigNotifier &panelConfig;
    ::vantrel::panel::UserNotifier &user;
    // Null: the application's own state.
    common::AppLifecycle *lifecycle = nullptr;

    std::function<NodeSheetTabs(int columns)> buildProxiesTabs;
    // Completes when the manager is closed.
    std::function<QCoro::Task<void>(QWidget *context)> openLandingProxies;
    // The imports of the script editor.
    std::function<editor::EditorImports()> editorImports;
    RowBuilder tunItem;
    RowBuilder tunStackItem;
    RowBuilder systemProxyItem;
    RowBuilder bypassDomainItem;
    DashboardPanelParts panelParts;
};

} // namespace vantrel::ui::dashboard
