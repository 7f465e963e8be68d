#pragma once

#include "model/AppSettings.h"
#include "model/AppState.h"
#include "model/CommonRecords.h"
#include "model/Config.h"
#include "model/Enums.h"
#include "model/FieldTable.h"
#include "model/Operation.h"
#include "model/Profile.h"
#include "model/UiRecords.h"
#include "util/OrderedMap.h"
#include "viewstate/ProxySelection.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vantrel::viewstate {

// Operations held by view-state records compare by identity.
template <typename Signature> using Operation = model::Operation<Signature>;

// What the system-proxy setting follows.
struct ProxyState {
    bool isStart = false;
    bool systemProxy = false;
    QStringList bassDomain;
    qint64 port = 0; // the core's mixed port

    bool operator==(const ProxyState &) const = default;
};

// What the tray icon and menu show.
struct TrayState {
    model::Mode mode = model::Mode::rule;
    qint64 port = 0; // the mixed port
    bool autoLaunch = false;
    bool systemProxy = false;
    bool tunEnable = false;
    bool isStart = false;
    std::optional<QString> locale;
    model::Brightness brightness = model::Brightness::light;
    GroupList groups;
    model::TextMap selectedMap;
    bool showTrayTitle = false;
    bool isLoggedIn = false;

    bool operator==(const TrayState &) const = default;
};

struct DashboardState {
    decltype(model::AppSettingProps::dashboardWidgets) dashboardWidgets;
    double contentWidth = 0; // logical pixels

    bool operator==(const DashboardState &) const = default;
};

struct ProfilesSelectorState {
    decltype(model::Config::profiles) profiles;
    std::optional<QString> currentProfileId;
    int columns = 0;

    bool operator==(const ProfilesSelectorState &) const = default;
};

struct ProxiesListState {
    GroupList groups;
    util::OrderedSet<QString> currentUnfoldSet; // compared regardless of order
    model::ProxyCardType proxyCardType = model::ProxyCardType::expand;
    int columns = 0;

    bool operator==(const ProxiesListState &) const = default;
};

struct ProxiesTabState {
    GroupList groups;
    std::optional<QString> currentGroupName;
    model::ProxyCardType proxyCardType = model::ProxyCardType::expand;
    int columns = 0;

    bool operator==(const ProxiesTabState &) const = default;
};

// Where the pinned group header of the proxies list stands.
struct ProxiesListHeaderSelectorState {
    double offset = 0; // 0 or more: how far the header is pushed up
    int currentIndex = 0;

    bool operator==(const ProxiesListHeaderSelectorState &) const = default;
};

struct GroupsState {
    GroupList value;

    bool operator==(const GroupsState &) const = default;
};

struct NavigationState {
    model::PageLabel pageLabel = model::PageLabel::dashboard;
    QList<model::NavigationItem> navigationItems;
    model::ViewMode viewMode = model::ViewMode::mobile;
    std::optional<QString> locale;
    int currentIndex = 0; // last position of the current page among the items, 0 when absent

    bool operator==(const NavigationState &) const = default;
};

struct MoreToolsSelectorState {
    QList<model::NavigationItem> navigationItems;

    bool operator==(const MoreToolsSelectorState &) const = default;
};

struct NavigationItemsState {
    QList<model::NavigationItem> value;

    bool operator==(const NavigationItemsState &) const = default;
};

struct NetworkDetectionState {
    bool isLoading = false;
    std::optional<model::IpInfo> ipInfo;

    bool operator==(const NetworkDetectionState &) const = default;
};

// One transient notice.
struct CommonMessage {
    struct ActionState {
        QString label;
        Operation<void()> onPressed;
        bool operator==(const ActionState &) const = default;
    };

    QString id; // a fresh random UUID per notice
    QString text;
    std::chrono::milliseconds duration {3000};
    std::optional<ActionState> actionState;

    bool operator==(const CommonMessage &) const = default;

    static CommonMessage create(QString text);
};

struct AppBarSearchState {
    Operation<void(const QString &)> onSearch;
    bool autoAddSearch = true;
    // Empty when search opens, null once it is cleared or left.
    std::optional<QString> query;

    bool operator==(const AppBarSearchState &) const = default;
};

struct AppBarEditState {
    int editCount = 0;
    Operation<void()> onExit;

    bool operator==(const AppBarEditState &) const = default;
};

// The app bar of a page.
struct AppBarState {
    QList<QPointer<QObject>> actions; // screen elements
    std::optional<AppBarSearchState> searchState;
    std::optional<AppBarEditState> editState;

    bool operator==(const AppBarState &) const = default;
};

} // namespace vantrel::viewstate
