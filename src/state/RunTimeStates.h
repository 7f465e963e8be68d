#pragma once

#include "async/Clock.h"
#include "model/AppState.h"
#include "state/DelayDataSource.h"
#include "state/Derived.h"
#include "state/Family.h"
#include "state/Loading.h"
#include "state/RunTimeContainers.h"

#include <memory>

namespace vantrel::state {

// Every container of the run-time state. A container stands for one field of
// the state, which lives as long as the process, so each lives as long as
// this registry: there is one per field, whoever reaches it sees the same
// private fields (the loading start time, the delay queue). The families hold
// one container per argument for as long as somebody holds it; they have no
// private fields besides the argument, so a new one loses nothing.
class RunTimeStates final {
public:
    RunTimeStates(Store<model::AppState> &store, async::Clock &clock);
    RunTimeStates(const RunTimeStates &) = delete;
    RunTimeStates &operator=(const RunTimeStates &) = delete;

    Init &initProvider() { return m_init; }
    BackBlock &backBlockProvider() { return m_backBlock; }
    CurrentPageLabel &currentPageLabelProvider() { return m_currentPageLabel; }
    SortNum &sortNumProvider() { return m_sortNum; }
    ViewSize &viewSizeProvider() { return m_viewSize; }
    SideWidth &sideWidthProvider() { return m_sideWidth; }
    DelayDataSource &delayDataSourceProvider() { return m_delayDataSource; }
    Groups &groupsProvider() { return m_groups; }
    CheckIpNum &checkIpNumProvider() { return m_checkIpNum; }
    SystemBrightness &systemBrightnessProvider() { return m_systemBrightness; }
    RunTime &runTimeProvider() { return m_runTime; }
    Providers &providersProvider() { return m_providers; }
    LocalIp &localIpProvider() { return m_localIp; }
    Requests &requestsProvider() { return m_requests; }
    Version &versionProvider() { return m_version; }
    Logs &logsProvider() { return m_logs; }
    Traffics &trafficsProvider() { return m_traffics; }
    TotalTraffic &totalTrafficProvider() { return m_totalTraffic; }
    RealTunEnable &realTunEnableProvider() { return m_realTunEnable; }
    Loading &loadingProvider() { return m_loading; }
    CoreStatus &coreStatusProvider() { return m_coreStatus; }

    std::shared_ptr<Query> queryProvider(model::QueryTag tag) { return m_query.get(tag); }
    std::shared_ptr<SelectedItem> selectedItemProvider(const QString &key) { return m_selectedItem.get(key); }
    std::shared_ptr<SelectedItems> selectedItemsProvider(const QString &key)
    {
        return m_selectedItems.get(key);
    }

    // Observers of the layout class hear only of a change of class, not of
    // every pixel of a resize.
    Derived<double> &viewWidthProvider() { return *m_viewWidth; }
    Derived<model::ViewMode> &viewModeProvider() { return *m_viewMode; }
    Derived<bool> &isMobileViewProvider() { return *m_isMobileView; }

private:
    Init m_init;
    BackBlock m_backBlock;
    CurrentPageLabel m_currentPageLabel;
    SortNum m_sortNum;
    ViewSize m_viewSize;
    SideWidth m_sideWidth;
    Groups m_groups;
    CheckIpNum m_checkIpNum;
    SystemBrightness m_systemBrightness;
    RunTime m_runTime;
    Providers m_providers;
    LocalIp m_localIp;
    Requests m_requests;
    Version m_version;
    Logs m_logs;
    Traffics m_traffics;
    TotalTraffic m_totalTraffic;
    RealTunEnable m_realTunEnable;
    Loading m_loading;
    CoreStatus m_coreStatus;
    Family<model::QueryTag, Query> m_query;
    Family<QString, SelectedItem> m_selectedItem;
    Family<QString, SelectedItems> m_selectedItems;
    std::shared_ptr<Derived<double>> m_viewWidth;
    std::shared_ptr<Derived<model::ViewMode>> m_viewMode;
    std::shared_ptr<Derived<bool>> m_isMobileView;
    // Last, so that it goes first and its queued results still reach a
    // state whose other containers are intact.
    DelayDataSource m_delayDataSource;
};

} // namespace vantrel::state
