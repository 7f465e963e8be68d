/*
 * Turns groups, choices, delays and settings into the values that the proxy pages, the cards and
 * the tray display. Three pure functions pick the groups for a mode, narrow them by a search text
 * and work out a column count; the constructor wires them and some small lambdas to the run-time
 * and configuration states. Group lists for display pass through visibleGroups, which removes the
 * choices, so a value that depends on a choice reads groupsProvider or the selected map instead.
 * Delay lookups first resolve a name to its real proxy and URL, then watch that single entry.
 */
#include "viewstate/ProxyGroupViewStates.h"

#include "model/EnumInfo.h"

#include <algorithm>
#include <cmath>

namespace vantrel::viewstate {

namespace {

using state::derive;

const QString kGlobal = QStringLiteral("GLOBAL");

// Blanks the group's own choice and that of each member, since a member can be a group with a
// choice too. Two lists that differ only in choices become equal this way; leaving either field in
// place would bring the rebuilds back.
model::Group withoutChoices(const model::Group &group)
{
    model::Group copy = group;
    copy.now = QString();
    for (model::Proxy &proxy : copy.all) {
        proxy.now = QString();
    }
    return copy;
}

// Returns a copy, so the derived value holds no pointer into a group list that may be replaced. An
// unknown name gives nullopt.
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

// Direct mode shows no groups, global mode shows all of them, hidden ones and GLOBAL included, and
// the remaining case needs hidden to be exactly false. With GLOBAL and A not hidden and B without
// the flag, rule mode gives only A, while global mode gives all three in their original order.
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

// Only proxy names are searched, not group names: "hk" keeps "HK-1" and drops "JP-1", even in a
// group called "hk". An empty query returns the input as it is, so groups without members survive
// there but not under a search.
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

// One column per started 250 units of width, at least two before the layout shifts the count by
// one. A width of 1000 gives 4, so loose is 3 and tight is 5; 1001 already gives 5. A width of 200
// is raised from 1 to 2, which leaves loose with 1. NaN fails the comparison with 0 and counts as
// width 0.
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

// Each lambda is a factory that captures this and reads only m_config, m_user and values declared
// above its own member. Keep that order when adding a value. The class cannot be copied, so the
// captured pointer stays valid for the object's lifetime.
ProxyGroupViewStates::ProxyGroupViewStates(ConfigViewStates &config, PanelUser &user)
    : m_config(config)
    , m_user(user)
    , m_currentGroupsState([this] {
        // Only the mode is selected from the configuration, so other changes to it do not rebuild
        // the groups.
        return derive(&visibleGroups, m_config.root().runTimeStates().groupsProvider(),
            state::select(m_config.root().configStates().patchClashConfigProvider(),
                [](const model::ClashConfig &c) { return c.mode; }));
    })
    , m_filterGroupsState([this](const QString &query) {
        return derive([query](const GroupsState &groups) { return filterGroups(groups, query); },
            m_currentGroupsState.get());
    })
    , m_realSelectedProxyState([this](const QString &groupName) {
        // Takes the groups straight from the run-time state: the visible ones have lost their
        // choices, and a chain may pass through a group that the current mode leaves out.
        return derive(
            [groupName](const GroupList &groups, const model::TextMap &selectedMap) {
                return computeRealSelectedProxyState(groupName, groups, selectedMap);
            },
            m_config.root().runTimeStates().groupsProvider(), m_config.selectedMapProvider());
    })
    , m_proxyName([this](const QString &groupName) {
        return derive(
            [groupName](const model::TextMap &selectedMap) {
                const QString *chosen = selectedMap.find(groupName);
                return chosen ? std::optional<QString>(*chosen) : std::nullopt;
            },
            m_config.selectedMapProvider());
    })
    , m_selectedProxyName([this](const QString &groupName) {
        // A group without an entry in the selected map passes an empty choice to
        // getCurrentSelectedName; nullopt comes out only when the group itself is missing.
        return derive(
            [](const std::optional<QString> &chosen, const std::optional<model::Group> &group) {
                return group
                    ? std::optional<QString>(group->getCurrentSelectedName(chosen.value_or(QString())))
                    : std::nullopt;
            },
            m_proxyName.get(groupName),
            // Only this group's own changes reach it, not those of its neighbours.
            state::select(m_config.root().runTimeStates().groupsProvider(),
                [groupName](const GroupList &all) { return findGroup(all, groupName); }));
    })
    , m_proxyDesc([this](const ProxyKey &key) -> DerivedHandle<QString> {
        const auto &[name, type, now] = key;
        if (!isGroupType(type)) {
            // A plain proxy's description never changes.
            return derive([type = type]() -> QString { return type; });
        }
        // The captures are copies because key is a reference that the derived value may outlive.
        return derive(
            [name = name, type = type](const GroupList &groups, const SelectedProxyState &real) -> QString {
                if (!findGroup(groups, name)) {
                    return type;
                }
                // A group G of type T whose chain ends at P reads "T(P)". With no choice made, the
                // resolution stops at G itself and gives "T(G)"; the star stands only for an empty
                // name.
                return type + u'(' + (real.proxyName.isEmpty() ? QStringLiteral("*") : real.proxyName) + u')';
            },
            m_config.root().runTimeStates().groupsProvider(), m_realSelectedProxyState.get(name));
    })
    , m_realTestUrl([this](const std::optional<QString> &testUrl) {
        return derive(
            [testUrl](const QString &defaultUrl) -> QString {
                return testUrl && !testUrl->isEmpty() ? *testUrl : defaultUrl;
            },
            state::select(m_config.root().configStates().appSettingProvider(),
                [](const model::AppSettingProps &a) { return a.testUrl; }));
    })
    , m_delay([this](const DelayKey &key) {
        // Where the delay is stored, then the stored entry alone: the
        // results of the other proxies of a test never wake this one.
        auto where = derive(
            [](const QString &defaultUrl, const SelectedProxyState &real) {
                // The chain's URL comes first, as in proxyDelayTest when it stores a result. The
                // two must agree, or a card would look under a URL where its delay was never put.
                const QString url = real.testUrl && !real.testUrl->isEmpty() ? *real.testUrl : defaultUrl;
                return state::DelayDataSource::Key {url, real.proxyName};
            },
            m_realTestUrl.get(key.second), m_realSelectedProxyState.get(key.first));
        return derive([](const std::optional<qint64> &delay) { return delay; },
            m_config.root().runTimeStates().delayDataSourceProvider().entry(std::move(where)));
    })
    , m_proxiesColumns([this] {
        return derive(&proxiesColumns, m_config.contentWidthProvider(),
            state::select(m_config.root().configStates().proxiesStyleSettingProvider(),
                [](const model::ProxiesStyle &s) { return s.layout; }));
    })
    , m_proxiesListState([this] {
        // The parameters follow the order of the sources passed below, whereas ProxiesListState
        // takes the card type before the columns.
        return derive(
            [](const QString &query, const GroupsState &groups, const util::OrderedSet<QString> &unfoldSet,
                int columns, model::ProxyCardType cardType) {
                // The search text picks the filtered groups, so they are
                // filtered here rather than through a family member chosen
                // once.
                return ProxiesListState {filterGroups(groups, query).value, unfoldSet, cardType, columns};
            },
            m_config.root().runTimeStates().queryProvider(model::QueryTag::proxies),
            m_currentGroupsState.get(), m_config.unfoldSetProvider(), m_proxiesColumns.get(), cardTypeOf());
    })
    , m_proxiesTabState([this] {
        return derive(
            [](const QString &query, const GroupsState &groups, const std::optional<model::Profile> &profile,
                int columns, model::ProxyCardType cardType) {
                // The current group name is passed on without a check against the filtered groups,
                // so during a search it can name a group that is not in the list.
                return ProxiesTabState {filterGroups(groups, query).value,
                    profile ? profile->currentGroupName : std::nullopt, cardType, columns};
            },
            m_config.root().runTimeStates().queryProvider(model::QueryTag::proxies),
            m_currentGroupsState.get(), m_config.currentProfileProvider(), m_proxiesColumns.get(),
            cardTypeOf());
    })
    , m_proxiesTabControllerState([this] {
        // Built from the tab state, so the names match its filtered groups in number and order. A
        // change of card type or columns alone gives the same pair again.
        return derive(
            [](const ProxiesTabState &tab) {
                TabController names {{}, tab.currentGroupName};
                for (const model::Group &group : tab.groups) {
                    names.a << group.name;
                }
                return names;
            },
            m_proxiesTabState.get());
    })
    , m_needUpdateGroups([this] {
        auto &run = m_config.root().runTimeStates();
        // The page is reduced to a yes or no, so moving between two other pages leaves this value
        // as it was.
        return derive(
            [](bool onProxiesPage, qint64 sortNum, model::ProxiesSortType sortType) {
                return NeedUpdateGroups {onProxiesPage, sortNum, sortType};
            },
            state::select(run.currentPageLabelProvider(),
                [](const model::PageLabel &label) { return label == model::PageLabel::proxies; }),
            run.sortNumProvider(),
            state::select(m_config.root().configStates().proxiesStyleSettingProvider(),
                [](const model::ProxiesStyle &s) { return s.sortType; }));
    })
    , m_trayState([this] {
        auto &run = m_config.root().runTimeStates();
        auto &cfg = m_config.root().configStates();
        using Core = VM3<model::Mode, qint64, bool>;
        using App = VM3<bool, std::optional<QString>, bool>;
        // The sources must stay in the order of the lambda's parameters; several are bools, so a
        // swap could compile unnoticed. The run time is reduced to whether it has a value, which
        // keeps a running counter from rebuilding the tray.
        return derive(
            [](bool isStart, bool systemProxy, const Core &core, const App &app, const GroupsState &groups,
                model::Brightness brightness, const model::TextMap &selectedMap, bool loggedIn) {
                TrayState tray;
                tray.mode = core.a;
                tray.port = core.b;
                tray.tunEnable = core.c;
                tray.autoLaunch = app.a;
                tray.locale = app.b;
                tray.showTrayTitle = app.c;
                tray.systemProxy = systemProxy;
                tray.isStart = isStart;
                tray.brightness = brightness;
                tray.groups = groups.value;
                // The groups above carry no choices, so the selected map travels beside them.
                tray.selectedMap = selectedMap;
                tray.isLoggedIn = loggedIn;
                return tray;
            },
            state::select(
                run.runTimeProvider(), [](const std::optional<qint64> &t) { return t.has_value(); }),
            state::select(
                cfg.networkSettingProvider(), [](const model::NetworkProps &n) { return n.systemProxy; }),
            state::select(cfg.patchClashConfigProvider(),
                [](const model::ClashConfig &c) {
                    // The order here has to match the reads of core.a, core.b and core.c above.
                    return Core {c.mode, c.mixedPort, c.tun.enable};
                }),
            state::select(cfg.appSettingProvider(),
                [](const model::AppSettingProps &a) {
                    return App {a.autoLaunch, a.locale, a.showTrayTitle};
                }),
            m_currentGroupsState.get(), run.systemBrightnessProvider(), m_config.selectedMapProvider(),
            state::watchExternal(m_user, [](const PanelUser &panelUser) { return panelUser.isLoggedIn(); }));
    })
{
}

} // namespace vantrel::viewstate
