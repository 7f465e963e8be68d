#pragma once

#include "colour/ColorScheme.h"
#include "colour/SystemColours.h"
#include "layoutstate/LayoutStates.h"
#include "model/Enums.h"
#include "model/UiRecords.h"
#include "state/Derived.h"
#include "state/Family.h"
#include "viewstate/ConfigViewStates.h"
#include "viewstate/ProxyGroupViewStates.h"
#include "viewstate/ScreenStates.h"
#include "viewstate/Tuples.h"

#include <QtGlobal>

#include <array>
#include <functional>
#include <optional>
#include <tuple>

namespace vantrel::viewstate {

// The layout, navigation and theme states of the main window: which pages
// the navigation shows where, the tools list, the dashboard, the profile
// grid, the network-check trigger and the colour scheme for a brightness.
// Like the other derived values, each lives while its handle is held.
class LayoutViewStates final {
public:
    // Makes the item of a page (its icon, description and page builder);
    // called once per page, so that the items keep their builders and a
    // recomputation that changes no place of a page is no change.
    using PageItemFactory = std::function<model::NavigationItem(model::PageLabel)>;

    // `systemColours` is the global state's record of the system colours,
    // read whenever a scheme is computed.
    LayoutViewStates(ConfigViewStates &config, ProxyGroupViewStates &groups,
        const colour::SystemColourState &systemColours, const PageItemFactory &pageItem);
    LayoutViewStates(const LayoutViewStates &) = delete;
    LayoutViewStates &operator=(const LayoutViewStates &) = delete;

    static double overlayTopOffset() { return layoutstate::kOverlayTopOffset; }
    ProxyGroupViewStates &groups() { return m_groups; }

    // The view width and the text scale.
    using LayoutChange = VM2<double, model::TextScale>;
    DerivedHandle<LayoutChange> layoutChangeProvider() { return m_layoutChange.get(); }
    DerivedHandle<NavigationItemsState> navigationItemsStateProvider()
    {
        return m_navigationItemsState.get();
    }
    DerivedHandle<NavigationItemsState> currentNavigationItemsStateProvider()
    {
        return m_currentNavigationItemsState.get();
    }
    DerivedHandle<NavigationState> navigationStateProvider() { return m_navigationState.get(); }
    DerivedHandle<MoreToolsSelectorState> moreToolsSelectorStateProvider()
    {
        return m_moreToolsSelectorState.get();
    }
    DerivedHandle<DashboardState> dashboardStateProvider() { return m_dashboardState.get(); }
    // The check counter and whether the dashboard shows the network-detection
    // card; layoutstate::startsNetworkCheck says which changes start a check.
    DerivedHandle<layoutstate::NetworkCheckTrigger> checkIpProvider() { return m_checkIp.get(); }
    DerivedHandle<ProfilesSelectorState> profilesSelectorStateProvider()
    {
        return m_profilesSelectorState.get();
    }
    DerivedHandle<colour::ColorScheme> genColorSchemeProvider(const colour::SeedRequest &request)
    {
        return m_genColorScheme.get(SchemeKey {request.dark, request.color, request.ignoreConfig});
    }

private:
    using SchemeKey = std::tuple<bool, std::optional<colour::Argb>, bool>; // dark, colour, ignoreConfig

    ConfigViewStates &m_config;
    ProxyGroupViewStates &m_groups;
    const colour::SystemColourState &m_systemColours;
    std::array<model::NavigationItem, layoutstate::kNavigationPages.size()> m_pageItems;
    state::Single<state::Derived<LayoutChange>> m_layoutChange;
    state::Single<state::Derived<NavigationItemsState>> m_navigationItemsState;
    state::Single<state::Derived<NavigationItemsState>> m_currentNavigationItemsState;
    state::Single<state::Derived<NavigationState>> m_navigationState;
    state::Single<state::Derived<MoreToolsSelectorState>> m_moreToolsSelectorState;
    state::Single<state::Derived<DashboardState>> m_dashboardState;
    state::Single<state::Derived<layoutstate::NetworkCheckTrigger>> m_checkIp;
    state::Single<state::Derived<ProfilesSelectorState>> m_profilesSelectorState;
    state::Family<SchemeKey, state::Derived<colour::ColorScheme>> m_genColorScheme;
};

} // namespace vantrel::viewstate
