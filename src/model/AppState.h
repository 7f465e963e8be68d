#pragma once

#include "async/FixedList.h"
#include "model/CommonRecords.h"
#include "model/CoreLinkRecords.h"
#include "model/Enums.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QSizeF>

#include <cmath>
#include <memory>

namespace vantrel::model {

VANTREL_ENUM(Brightness, light, dark)

// The run-time state: what the screens show while the client runs; never stored.
// It is replaced whole on every change (a log line, a traffic sample, a
// request event), so every collection in it is shared on copy: a new record
// costs a few reference counts, not a copy of 5,000 proxies or 1,000 log
// lines. The bounded lists are never changed in place once stored.
struct AppState {
    template <class T> using Bounded = std::shared_ptr<const async::FixedList<T>>;

    static constexpr std::size_t kMaxRequests = 1000;
    static constexpr std::size_t kMaxLogs = 1000;
    static constexpr std::size_t kMaxTraffics = 30;

    bool isInit = false;
    bool backBlock = false;
    PageLabel pageLabel = PageLabel::dashboard;
    qint64 sortNum = 0;
    QSizeF viewSize {0, 0};
    double sideWidth = 0;
    // test URL -> proxy name -> delay
    QMap<QString, QMap<QString, std::optional<qint64>>> delayMap;
    QList<Group> groups;
    qint64 checkIpNum = 0;
    Brightness brightness = Brightness::light;
    std::optional<qint64> runTime;
    QList<ExternalProvider> providers;
    std::optional<QString> localIp;
    // The bounded lists compare by identity: a container replaces the list
    // object when it changes, and that is what observers see.
    Bounded<TrackerInfo> requests = std::make_shared<async::FixedList<TrackerInfo>>(kMaxRequests);
    qint64 version = 0;
    Bounded<Log> logs = std::make_shared<async::FixedList<Log>>(kMaxLogs);
    Bounded<Traffic> traffics = std::make_shared<async::FixedList<Traffic>>(kMaxTraffics);
    Traffic totalTraffic;
    bool realTunEnable = false;
    bool loading = false;
    QMap<QueryTag, QString> queryMap;
    QMap<QString, QString> selectedItemMap;
    QMap<QString, QSet<QString>> selectedItemsMap;
    CoreStatus coreStatus = CoreStatus::connecting;

    bool operator==(const AppState &) const = default;

    // The state the global state starts from.
    static AppState initial(Brightness brightness, qint64 windowsVersion);

    ViewMode viewMode() const { return viewModeOf(viewSize.width()); }
    // mobile up to 600 inclusive, laptop up to 840 inclusive, desktop above;
    // a width that is not a number counts as desktop.
    static ViewMode viewModeOf(double width);
};

} // namespace vantrel::model
