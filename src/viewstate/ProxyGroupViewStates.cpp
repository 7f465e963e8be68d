#include "viewstate/ProxyGroupViewStates.h"

#include "model/EnumInfo.h"
#include "viewstate/Selection.h"

#include <algorithm>
#include <cmath>

namespace vantrel::viewstate {

namespace {

template <typename T> using Derived = state::Derived<T>;

const QString kGlobal = QStringLiteral("GLOBAL");

model::Group withoutChoices(const model::Group &group)
{
    model::Group copy = group;
    copy.now = QString();
    for (model::Proxy &proxy : copy.all) {
        proxy.now = QString();
    }
    return copy;
}

std::optional<model::Group> findGroup(const GroupList &groups, const QString &name)
{
    const model::Group *found = model::getGroup(groups, name);
    return found ? std::optional<model::Group>(*found) : std::nullopt;
}

bool isGroupType(const QString &type)
{
    return model::enumFromText<model::GroupType>(type.toStdString()).has_value();
}

} // namespace

GroupsState visibleGroups(const GroupList &groups, model::Mode mode)
{
    GroupsState state;
    if (mode == model::Mode::direct) {
        return state;
    }
    for (const model::Group &group : groups) {
        // In rule mode a group without a hidden flag is left out like a hidden one.
        const bool shown = mode == model::Mode::global || (group.hidden == false && group.name != kGlobal);
        if (shown) {
            state.value.push_back(withoutChoices(group));
        }
    }
    return state;
}

GroupsState filterGroups(const GroupsState &groups, const QString &query)
{
    if (query.isEmpty()) {
        return groups;
    }
    const QString needle = query.toLower();
    GroupsState filtered;
    for (const model::Group &group : groups.value) {
        model::Group copy = group;
        copy.all.clear();
        for (const model::Proxy &proxy : group.all) {
            if (proxy.name.toLower().contains(needle)) {
                copy.all.push_back(proxy);
            }
        }
        if (!copy.all.empty()) {
            filtered.value.push_back(std::move(copy));
        }
    }
    return filtered;
}

int proxiesColumns(double contentWidth, model::ProxiesLayout layout)
{
    // The width is bounded first so that no width, however odd, makes the
    // conversion to a whole number undefined.
    const double bounded = contentWidth > 0 ? std::min(contentWidth, 1e6) : 0;
    const int columns = std::max(2, int(std::ceil(bounded / 250)));
    switch (layout) {
    case model::ProxiesLayout::loose:
        return columns - 1;
    case model::ProxiesLayout::tight:
        return columns + 1;
    case model::ProxiesLayout::standard:
        break;
    }
    return columns;
}

ProxyGroupViewStates::ProxyGroupViewStates(ConfigViewStates &config, PanelUser &user)
    : m_config(config)
    , m_user(user)
    , m_currentGroupsState([this] {
        auto &groups = m_config.root().runTimeStates().groupsProvider();
        auto &patch = m_config.root().configStates().patchClashConfigProvider();
        auto derived = std::make_shared<Derived<GroupsState>>(
            [&groups, &patch]() -> GroupsState { return visibleGroups(groups.ref(), patch.ref().mode); });
        dependsOnPart(*derived, patch, [](const model::ClashConfig &c) { return c.mode; });
        derived->dependsOn(groups);
        return derived;
    })
    , m_filterGroupsState([this](const QString &query) {
        auto current = m_currentGroupsState.get();
        auto derived = std::make_shared<Derived<GroupsState>>(
            [current, query]() -> GroupsState { return filterGroups(current->value(), query); });
        derived->dependsOn(*current);
        return derived;
    })
    , m_realSelectedProxyState([this](const QString &groupName) {
        auto &groups = m_config.root().runTimeStates().groupsProvider();
        auto selectedMap = m_config.selectedMapProvider();
        auto derived = std::make_shared<Derived<SelectedProxyState>>(
            [&groups, selectedMap, groupName]() -> SelectedProxyState {
                return computeRealSelectedProxyState(groupName, groups.ref(), selectedMap->value());
            });
        derived->dependsOn(groups).dependsOn(*selectedMap);
        return derived;
    })
    , m_proxyName([this](const QString &groupName) {
        auto selectedMap = m_config.selectedMapProvider();
        auto derived = std::make_shared<Derived<std::optional<QString>>>(
            [selectedMap, groupName]() -> std::optional<QString> {
                const QString *chosen = selectedMap->value().find(groupName);
                return chosen ? std::optional<QString>(*chosen) : std::nullopt;
            });
        derived->dependsOn(*selectedMap);
        return derived;
    })
    , m_selectedProxyName([this](const QString &groupName) {
        auto &groups = m_config.root().runTimeStates().groupsProvider();
        auto chosen = m_proxyName.get(groupName);
        auto derived = std::make_shared<Derived<std::optional<QString>>>(
            [&groups, chosen, groupName]() -> std::optional<QString> {
                const auto group = findGroup(groups.ref(), groupName);
                if (!group) {
                    return std::nullopt;
                }
                return group->getCurrentSelectedName(chosen->value().value_or(QString()));
            });
        derived->dependsOn(*chosen);
        // Only this group's own changes reach it, not those of its neighbours.
        dependsOnPart(
            *derived, groups, [groupName](const GroupList &all) { return findGroup(all, groupName); });
        return derived;
    })
    , m_proxyDesc([this](const ProxyKey &key) {
        const auto &[name, type, now] = key;
        if (!isGroupType(type)) {
            // A plain proxy's description never changes.
            return std::make_shared<Derived<QString>>([type]() -> QString { return type; });
        }
        auto &groups = m_config.root().runTimeStates().groupsProvider();
        auto real = m_realSelectedProxyState.get(name);
        auto derived = std::make_shared<Derived<QString>>([&groups, real, name, type]() -> QString {
            if (!findGroup(groups.ref(), name)) {
                return type;
            }
            const QString &proxyName = real->value().proxyName;
            return type + u'(' + (proxyName.isEmpty() ? QStringLiteral("*") : proxyName) + u')';
        });
        derived->dependsOn(groups).dependsOn(*real);
        return derived;
    })
    , m_realTestUrl([this](const std::optional<QString> &testUrl) {
        auto &appSetting = m_config.root().configStates().appSettingProvider();
        auto derived = std::make_shared<Derived<QString>>([&appSetting, testUrl]() -> QString {
            return testUrl && !testUrl->isEmpty() ? *testUrl : appSetting.ref().testUrl;
        });
        derived->dependsOn(appSetting);
        return derived;
    })
    , m_delay([this](const DelayKey &key) {
        auto defaultUrl = m_realTestUrl.get(key.second);
        auto real = m_realSelectedProxyState.get(key.first);
        auto &delays = m_config.root().runTimeStates().delayDataSourceProvider();
        auto derived = std::make_shared<Derived<std::optional<qint64>>>(
            [defaultUrl, real, &delays]() -> std::optional<qint64> {
                const SelectedProxyState &state = real->value();
                const QString url
                    = state.testUrl && !state.testUrl->isEmpty() ? *state.testUrl : defaultUrl->value();
                return storedDelay(delays.ref(), url, state.proxyName);
            });
        derived->dependsOn(*defaultUrl).dependsOn(*real).dependsOn(delays);
        return derived;
    })
    , m_proxiesColumns([this] {
        auto width = m_config.contentWidthProvider();
        auto &style = m_config.root().configStates().proxiesStyleSettingProvider();
        auto derived = std::make_shared<Derived<int>>(
            [width, &style]() -> int { return proxiesColumns(width->value(), style.ref().layout); });
        derived->dependsOn(*width);
        dependsOnPart(*derived, style, [](const model::ProxiesStyle &s) { return s.layout; });
        return derived;
    })
    , m_proxiesListState([this] {
        auto query = m_config.root().runTimeStates().queryProvider(model::QueryTag::proxies);
        auto current = m_currentGroupsState.get();
        auto unfoldSet = m_config.unfoldSetProvider();
        auto columns = m_proxiesColumns.get();
        auto &style = m_config.root().configStates().proxiesStyleSettingProvider();
        // The search text picks the filtered groups, so they are filtered
        // here rather than through a family member chosen once.
        auto derived = std::make_shared<Derived<ProxiesListState>>(
            [query, current, unfoldSet, columns, &style]() -> ProxiesListState {
                return ProxiesListState {filterGroups(current->value(), query->ref()).value,
                    unfoldSet->value(), style.ref().cardType, columns->value()};
            });
        derived->dependsOn(*query).dependsOn(*current).dependsOn(*unfoldSet).dependsOn(*columns);
        dependsOnPart(*derived, style, [](const model::ProxiesStyle &s) { return s.cardType; });
        return derived;
    })
    , m_proxiesTabState([this] {
        auto query = m_config.root().runTimeStates().queryProvider(model::QueryTag::proxies);
        auto current = m_currentGroupsState.get();
        auto profile = m_config.currentProfileProvider();
        auto columns = m_proxiesColumns.get();
        auto &style = m_config.root().configStates().proxiesStyleSettingProvider();
        auto derived = std::make_shared<Derived<ProxiesTabState>>(
            [query, current, profile, columns, &style]() -> ProxiesTabState {
                const auto &currentProfile = profile->value();
                return ProxiesTabState {filterGroups(current->value(), query->ref()).value,
                    currentProfile ? currentProfile->currentGroupName : std::nullopt, style.ref().cardType,
                    columns->value()};
            });
        derived->dependsOn(*query).dependsOn(*current).dependsOn(*profile).dependsOn(*columns);
        dependsOnPart(*derived, style, [](const model::ProxiesStyle &s) { return s.cardType; });
        return derived;
    })
    , m_proxiesTabControllerState([this] {
        auto tab = m_proxiesTabState.get();
        auto derived = std::make_shared<Derived<TabController>>([tab]() -> TabController {
            TabController names {{}, tab->value().currentGroupName};
            for (const model::Group &group : tab->value().groups) {
                names.a << group.name;
            }
            return names;
        });
        derived->dependsOn(*tab);
        return derived;
    })
    , m_needUpdateGroups([this] {
        auto &run = m_config.root().runTimeStates();
        auto &style = m_config.root().configStates().proxiesStyleSettingProvider();
        auto derived = std::make_shared<Derived<NeedUpdateGroups>>([&run, &style]() -> NeedUpdateGroups {
            return NeedUpdateGroups {run.currentPageLabelProvider().value() == model::PageLabel::proxies,
                run.sortNumProvider().value(), style.ref().sortType};
        });
        dependsOnPart(*derived, run.currentPageLabelProvider(),
            [](const model::PageLabel &label) { return label == model::PageLabel::proxies; });
        derived->dependsOn(run.sortNumProvider());
        dependsOnPart(*derived, style, [](const model::ProxiesStyle &s) { return s.sortType; });
        return derived;
    })
    , m_trayState([this] {
        auto &run = m_config.root().runTimeStates();
        auto &cfg = m_config.root().configStates();
        auto groups = m_currentGroupsState.get();
        auto selectedMap = m_config.selectedMapProvider();
        auto derived
            = std::make_shared<Derived<TrayState>>([this, &run, &cfg, groups, selectedMap]() -> TrayState {
                  const model::ClashConfig &patch = cfg.patchClashConfigProvider().ref();
                  const model::AppSettingProps &app = cfg.appSettingProvider().ref();
                  TrayState tray;
                  tray.mode = patch.mode;
                  tray.port = patch.mixedPort;
                  tray.autoLaunch = app.autoLaunch;
                  tray.systemProxy = cfg.networkSettingProvider().ref().systemProxy;
                  tray.tunEnable = patch.tun.enable;
                  tray.isStart = run.runTimeProvider().ref().has_value();
                  tray.locale = app.locale;
                  tray.brightness = run.systemBrightnessProvider().value();
                  tray.groups = groups->value().value;
                  tray.selectedMap = selectedMap->value();
                  tray.showTrayTitle = app.showTrayTitle;
                  tray.isLoggedIn = m_user.isLoggedIn();
                  return tray;
              });
        dependsOnPart(
            *derived, run.runTimeProvider(), [](const std::optional<qint64> &t) { return t.has_value(); });
        dependsOnPart(*derived, cfg.networkSettingProvider(),
            [](const model::NetworkProps &n) { return n.systemProxy; });
        dependsOnPart(*derived, cfg.patchClashConfigProvider(), [](const model::ClashConfig &c) {
            return VM3<model::Mode, qint64, bool> {c.mode, c.mixedPort, c.tun.enable};
        });
        dependsOnPart(*derived, cfg.appSettingProvider(), [](const model::AppSettingProps &a) {
            return VM3<bool, std::optional<QString>, bool> {a.autoLaunch, a.locale, a.showTrayTitle};
        });
        derived->dependsOn(*groups)
            .dependsOn(run.systemBrightnessProvider())
            .dependsOn(*selectedMap)
            .dependsOn(m_user);
        return derived;
    })
{
}

} // namespace vantrel::viewstate
