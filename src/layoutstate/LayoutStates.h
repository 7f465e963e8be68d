#pragma once

#include "colour/ThemeSeed.h"
#include "model/AppSettings.h"
#include "model/Enums.h"
#include "model/UiRecords.h"

#include <QList>

#include <optional>

namespace vantrel::layoutstate {

// Views up to this width (logical pixels) show the narrow navigation. Fixed,
// and apart from the view mode, whose laptop range counts as wide here.
inline constexpr double kNarrowNavigationMaxWidth = 600;

// The navigation of the present layout: mobile up to the width above, else desktop.
model::NavigationItemMode navigationLayoutMode(double viewWidth);

// The items, in order, shown in the layout of that width.
QList<model::NavigationItem> currentNavigationItems(
    const QList<model::NavigationItem> &items, double viewWidth);

// Position of the current page among the items, searching from the end; 0
// when the page is not there (for example the logs page after the window
// narrowed).
int currentNavigationIndex(const QList<model::NavigationItem> &items, model::PageLabel currentPage);

// The pages the tools page lists: those for the tools page that the present
// navigation does not show. The narrow navigation shows no desktop-only page,
// so in the mobile view mode those are listed too.
QList<model::NavigationItem> moreToolsItems(
    const QList<model::NavigationItem> &items, model::ViewMode viewMode);

// Whether the proxies page may be shown: once the core runs, when the
// present mode shows any group; before that, when any profile exists.
bool mayShowProxiesPage(bool coreInitialised, bool hasCurrentGroups, bool hasProfiles);

struct NavigationSwitches {
    bool mayShowProxies = false;
    bool openProxies = false;
    bool openProfiles = false;
    bool openRequests = false;
    bool openConnections = false;
    bool openLogs = false;
};

// The pages of the navigation, in order, and where each one is shown; an
// item with no mode is shown nowhere.
inline constexpr std::array<model::PageLabel, 9> kNavigationPages {model::PageLabel::dashboard,
    model::PageLabel::shop, model::PageLabel::proxies, model::PageLabel::profiles, model::PageLabel::requests,
    model::PageLabel::connections, model::PageLabel::resources, model::PageLabel::logs,
    model::PageLabel::account};
QList<model::NavigationItemMode> navigationItemModes(
    model::PageLabel page, const NavigationSwitches &switches);

// How far below the top of the window overlaid messages start (logical
// pixels, before the window's top inset).
inline constexpr double kOverlayTopOffset = 96;

// The network check's trigger: the check counter and whether the dashboard
// shows the network-detection card.
struct NetworkCheckTrigger {
    qint64 counter = 0;
    bool cardShown = false;

    bool operator==(const NetworkCheckTrigger &) const = default;
};

// Whether a new trigger value starts a network check: it must differ from
// the previous one (none before the first, which counts as a change) and
// the card must be shown. So a raised counter starts one while the card is
// on the dashboard, adding the card starts one, removing it starts none.
bool startsNetworkCheck(const std::optional<NetworkCheckTrigger> &previous, const NetworkCheckTrigger &next);

// Columns of the profile grid: one per 280 pixels of content, at least one.
int profileColumns(double contentWidth);

colour::Variant schemeVariant(model::SchemeVariant variant);

// The colour scheme of one member of the scheme family: the seed chosen by
// colour::chooseSeed from the theme settings and the system colours, spread
// by the theme's scheme variant.
colour::ColorScheme genColorScheme(const colour::SeedRequest &request, const model::ThemeProps &theme,
    const colour::SystemColourState &system);

} // namespace vantrel::layoutstate
