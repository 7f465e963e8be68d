#pragma once

#include "model/CommonRecords.h"
#include "model/Enums.h"
#include "state/Derived.h"
#include "state/Family.h"
#include "viewstate/ConfigViewStates.h"
#include "viewstate/PanelUser.h"
#include "viewstate/ProxySelection.h"
#include "viewstate/ScreenStates.h"
#include "viewstate/Tuples.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace vantrel::viewstate {

// The groups the outbound mode shows, with every current choice blanked so
// that moving a choice does not rebuild the group lists.
GroupsState visibleGroups(const GroupList &groups, model::Mode mode);
// Groups narrowed to the proxies whose name holds the search text, any case;
// a group with no such proxy is left out.
GroupsState filterGroups(const GroupsState &groups, const QString &query);
// Proxy-card columns for a content width and layout; never below 1.
int proxiesColumns(double contentWidth, model::ProxiesLayout layout);

// The derived values of the proxy groups, the proxy cards and the tray. Like
// the configuration's, each lives while its handle is held.
class ProxyGroupViewStates final {
public:
    ProxyGroupViewStates(ConfigViewStates &config, PanelUser &user);
    ProxyGroupViewStates(const ProxyGroupViewStates &) = delete;
    ProxyGroupViewStates &operator=(const ProxyGroupViewStates &) = delete;

    using DelayKey = std::pair<QString, std::optional<QString>>; // proxy name, test URL

    DerivedHandle<GroupsState> currentGroupsStateProvider() { return m_currentGroupsState.get(); }
    DerivedHandle<GroupsState> filterGroupsStateProvider(const QString &query)
    {
        return m_filterGroupsState.get(query);
    }
    DerivedHandle<SelectedProxyState> realSelectedProxyStateProvider(const QString &groupName)
    {
        return m_realSelectedProxyState.get(groupName);
    }
    DerivedHandle<std::optional<QString>> getProxyNameProvider(const QString &groupName)
    {
        return m_proxyName.get(groupName);
    }
    DerivedHandle<std::optional<QString>> getSelectedProxyNameProvider(const QString &groupName)
    {
        return m_selectedProxyName.get(groupName);
    }
    DerivedHandle<QString> getProxyDescProvider(const model::Proxy &proxy)
    {
        return m_proxyDesc.get(std::make_tuple(proxy.name, proxy.type, proxy.now));
    }
    DerivedHandle<QString> getRealTestUrlProvider(const std::optional<QString> &testUrl = std::nullopt)
    {
        return m_realTestUrl.get(testUrl);
    }
    DerivedHandle<std::optional<qint64>> getDelayProvider(
        const QString &proxyName, const std::optional<QString> &testUrl = std::nullopt)
    {
        return m_delay.get(DelayKey {proxyName, testUrl});
    }
    DerivedHandle<int> getProxiesColumnsProvider() { return m_proxiesColumns.get(); }
    DerivedHandle<ProxiesListState> proxiesListStateProvider() { return m_proxiesListState.get(); }
    DerivedHandle<ProxiesTabState> proxiesTabStateProvider() { return m_proxiesTabState.get(); }
    using TabController = VM2<QStringList, std::optional<QString>>;
    DerivedHandle<TabController> proxiesTabControllerStateProvider()
    {
        return m_proxiesTabControllerState.get();
    }
    using NeedUpdateGroups = VM3<bool, qint64, model::ProxiesSortType>;
    DerivedHandle<NeedUpdateGroups> needUpdateGroupsProvider() { return m_needUpdateGroups.get(); }
    DerivedHandle<TrayState> trayStateProvider() { return m_trayState.get(); }

private:
    using ProxyKey = std::tuple<QString, QString, std::optional<QString>>; // name, type, now

    auto cardTypeOf()
    {
        return state::select(m_config.root().configStates().proxiesStyleSettingProvider(),
            [](const model::ProxiesStyle &s) { return s.cardType; });
    }

    ConfigViewStates &m_config;
    PanelUser &m_user;
    state::Single<state::Derived<GroupsState>> m_currentGroupsState;
    state::Family<QString, state::Derived<GroupsState>> m_filterGroupsState;
    state::Family<QString, state::Derived<SelectedProxyState>> m_realSelectedProxyState;
    state::Family<QString, state::Derived<std::optional<QString>>> m_proxyName;
    state::Family<QString, state::Derived<std::optional<QString>>> m_selectedProxyName;
    state::Family<ProxyKey, state::Derived<QString>> m_proxyDesc;
    state::Family<std::optional<QString>, state::Derived<QString>> m_realTestUrl;
    state::Family<DelayKey, state::Derived<std::optional<qint64>>> m_delay;
    state::Single<state::Derived<int>> m_proxiesColumns;
    state::Single<state::Derived<ProxiesListState>> m_proxiesListState;
    state::Single<state::Derived<ProxiesTabState>> m_proxiesTabState;
    state::Single<state::Derived<TabController>> m_proxiesTabControllerState;
    state::Single<state::Derived<NeedUpdateGroups>> m_needUpdateGroups;
    state::Single<state::Derived<TrayState>> m_trayState;
};

} // namespace vantrel::viewstate
