#include "viewstate/LayoutViewStates.h"

#include <algorithm>

namespace vantrel::viewstate {

namespace {

using state::derive;
using Profiles = decltype(model::Config::profiles);
using Widgets = decltype(model::AppSettingProps::dashboardWidgets);

layoutstate::NavigationSwitches switchesOf(const model::AppSettingProps &app, bool mayShowProxies)
{
    return {mayShowProxies, app.openProxies, app.openProfiles, app.openRequests, app.openConnections,
        app.openLogs};
}

} // namespace

LayoutViewStates::LayoutViewStates(ConfigViewStates &config, ProxyGroupViewStates &groups,
    const colour::SystemColourState &systemColours, const PageItemFactory &pageItem)
    : m_config(config)
    , m_groups(groups)
    , m_systemColours(systemColours)
    , m_layoutChange([this] {
        return derive(
            [](double width, const model::TextScale &scale) {
                return LayoutChange {width, scale};
            },
            m_config.root().runTimeStates().viewWidthProvider(),
            state::select(m_config.root().configStates().themeSettingProvider(),
                [](const model::ThemeProps &theme) { return theme.textScale; }));
    })
    , m_navigationItemsState([this] {
        auto &cfg = m_config.root().configStates();
        return derive(
            [this](const model::AppSettingProps &app, bool hasProfiles, const GroupsState &current,
                bool initialised) {
                const bool hasGroups = !current.value.empty();
                const auto switches
                    = switchesOf(app, layoutstate::mayShowProxiesPage(initialised, hasGroups, hasProfiles));
                NavigationItemsState state;
                for (model::NavigationItem item : m_pageItems) {
                    item.modes = layoutstate::navigationItemModes(item.label, switches);
                    state.value.append(std::move(item));
                }
                return state;
            },
            cfg.appSettingProvider(),
            state::select(cfg.profilesProvider(), [](const Profiles &profiles) { return !profiles.empty(); }),
            m_groups.currentGroupsStateProvider(), m_config.root().runTimeStates().initProvider());
    })
    , m_currentNavigationItemsState([this] {
        return derive(
            [](double width, const NavigationItemsState &all) {
                return NavigationItemsState {layoutstate::currentNavigationItems(all.value, width)};
            },
            m_config.root().runTimeStates().viewWidthProvider(), m_navigationItemsState.get());
    })
    , m_navigationState([this] {
        auto &run = m_config.root().runTimeStates();
        return derive(
            [](model::PageLabel page, const NavigationItemsState &current, model::ViewMode viewMode,
                const std::optional<QString> &locale) {
                return NavigationState {page, current.value, viewMode, locale,
                    layoutstate::currentNavigationIndex(current.value, page)};
            },
            run.currentPageLabelProvider(), m_currentNavigationItemsState.get(), run.viewModeProvider(),
            state::select(m_config.root().configStates().appSettingProvider(),
                [](const model::AppSettingProps &app) { return app.locale; }));
    })
    , m_moreToolsSelectorState([this] {
        auto &run = m_config.root().runTimeStates();
        return derive(
            [](model::ViewMode viewMode, const NavigationItemsState &all) {
                return MoreToolsSelectorState {layoutstate::moreToolsItems(all.value, viewMode)};
            },
            run.viewModeProvider(), m_navigationItemsState.get());
    })
    , m_dashboardState([this] {
        return derive(
            [](const Widgets &widgets, double contentWidth) {
                return DashboardState {widgets, contentWidth};
            },
            state::select(m_config.root().configStates().appSettingProvider(),
                [](const model::AppSettingProps &app) { return app.dashboardWidgets; }),
            m_config.contentWidthProvider());
    })
    , m_checkIp([this] {
        return derive(
            [](qint64 counter, const DashboardState &dashboard) {
                const bool cardShown
                    = std::find(dashboard.dashboardWidgets.cbegin(), dashboard.dashboardWidgets.cend(),
                          model::DashboardWidget::networkDetection)
                    != dashboard.dashboardWidgets.cend();
                return layoutstate::NetworkCheckTrigger {counter, cardShown};
            },
            m_config.root().runTimeStates().checkIpNumProvider(), m_dashboardState.get());
    })
    , m_profilesSelectorState([this] {
        auto &cfg = m_config.root().configStates();
        // Equal while the column count holds, so a resize that keeps it
        // rebuilds nothing.
        return derive(
            [](const std::optional<QString> &currentId, const Profiles &profiles, double contentWidth) {
                return ProfilesSelectorState {profiles, currentId, layoutstate::profileColumns(contentWidth)};
            },
            cfg.currentProfileIdProvider(), cfg.profilesProvider(), m_config.contentWidthProvider());
    })
    , m_genColorScheme([this](const SchemeKey &key) {
        const colour::SeedRequest request {std::get<0>(key), std::get<1>(key), std::get<2>(key)};
        return derive(
            [this, request](const VM2<std::optional<qint64>, model::SchemeVariant> &seed) {
                model::ThemeProps theme;
                theme.primaryColor = seed.a;
                theme.schemeVariant = seed.b;
                return layoutstate::genColorScheme(request, theme, m_systemColours);
            },
            state::select(
                m_config.root().configStates().themeSettingProvider(), [](const model::ThemeProps &t) {
                    return VM2<std::optional<qint64>, model::SchemeVariant> {t.primaryColor, t.schemeVariant};
                }));
    })
{
    for (std::size_t i = 0; i < m_pageItems.size(); ++i) {
        m_pageItems[i] = pageItem(layoutstate::kNavigationPages[i]);
        m_pageItems[i].label = layoutstate::kNavigationPages[i];
    }
}

} // namespace vantrel::viewstate
