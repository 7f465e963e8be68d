/*
 * Turns view widths, settings and theme values into what the interface shows: navigation items,
 * tools page entries, profile columns, network checks and the colour scheme. Nothing here keeps
 * state between calls, so a caller asks again when an input changes. A width becomes a navigation
 * mode first, and items are then filtered by the modes they carry, while navigationItemModes gives
 * the modes a page has under the present switches.
 */
#include "layoutstate/LayoutStates.h"

#include "model/EnumInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vantrel::layoutstate {

using model::NavigationItem;
using model::NavigationItemMode;
using model::PageLabel;

NavigationItemMode navigationLayoutMode(double viewWidth)
{
    // The limit itself counts as narrow: 600 gives mobile, 600.5 gives desktop. A NaN width fails
    // the comparison and gives desktop.
    return viewWidth <= kNarrowNavigationMaxWidth ? NavigationItemMode::mobile : NavigationItemMode::desktop;
}

QList<NavigationItem> currentNavigationItems(const QList<NavigationItem> &items, double viewWidth)
{
    const NavigationItemMode mode = navigationLayoutMode(viewWidth);
    QList<NavigationItem> shown;
    for (const NavigationItem &item : items) {
        if (item.modes.contains(mode)) {
            shown.append(item);
        }
    }
    return shown;
}

int currentNavigationIndex(const QList<NavigationItem> &items, PageLabel currentPage)
{
    // The signed index lets the loop stop at -1, also for an empty list. The 0 returned then is no
    // valid position, so the list must be checked before indexing.
    for (qsizetype i = items.size() - 1; i >= 0; i--) {
        if (items[i].label == currentPage) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

QList<NavigationItem> moreToolsItems(const QList<NavigationItem> &items, model::ViewMode viewMode)
{
    const bool narrow = viewMode == model::ViewMode::mobile;
    QList<NavigationItem> listed;
    for (const NavigationItem &item : items) {
        // With the modes given below, requests (desktop and more) is listed only in the mobile
        // view mode, while resources (more alone) is listed in every view mode.
        if (item.modes.contains(NavigationItemMode::more)
            && (!item.modes.contains(NavigationItemMode::desktop) || narrow)) {
            listed.append(item);
        }
    }
    return listed;
}

bool mayShowProxiesPage(bool coreInitialised, bool hasCurrentGroups, bool hasProfiles)
{
    return coreInitialised ? hasCurrentGroups : hasProfiles;
}

QList<NavigationItemMode> navigationItemModes(PageLabel page, const NavigationSwitches &switches)
{
    using M = NavigationItemMode;
    // A switch that is off yields an empty mode list, which no filter above matches.
    const auto when = [](bool on, QList<M> modes) { return on ? modes : QList<M> {}; };
    switch (page) {
    case PageLabel::dashboard:
        return {M::mobile, M::desktop};
    case PageLabel::shop:
    case PageLabel::account:
        return {M::desktop, M::mobile};
    case PageLabel::proxies:
        return when(switches.mayShowProxies && switches.openProxies, {M::mobile, M::desktop});
    case PageLabel::profiles:
        return when(switches.openProfiles, {M::mobile, M::desktop});
    case PageLabel::requests:
        return when(switches.openRequests, {M::desktop, M::more});
    case PageLabel::connections:
        return when(switches.openConnections, {M::desktop, M::more});
    case PageLabel::resources:
        return {M::more};
    case PageLabel::logs:
        return when(switches.openLogs, {M::desktop, M::more});
    }
    // The switch has no default label, so a compiler can warn when a new page lacks a case.
    return {};
}

bool startsNetworkCheck(const std::optional<NetworkCheckTrigger> &previous, const NetworkCheckTrigger &next)
{
    // An empty optional differs from every value. Going from {1, true} to {2, true} starts a
    // check; going from {2, true} to {2, false} does not.
    return previous != next && next.cardShown;
}

int profileColumns(double contentWidth)
{
    // Only whole columns count: 839 pixels give 2, 840 give 3.
    const double columns = std::floor(contentWidth / 280);
    // NaN and negative widths (a view not laid out yet) still give one column.
    if (!(columns >= 1)) {
        return 1;
    }
    // Converting a double beyond the int range is undefined behaviour, so the cap comes before the
    // cast; an infinite width gives the largest int.
    return static_cast<int>(std::min(columns, static_cast<double>(std::numeric_limits<int>::max())));
}

colour::Variant schemeVariant(model::SchemeVariant variant)
{
    // The setting's stored names are the engine's names.
    const auto mapped = colour::variantFromName(model::enumName(variant));
    // The match is by name at run time, so a variant added on the settings side alone compiles and
    // then throws here.
    if (!mapped) {
        throw std::logic_error("scheme variant without a colour engine counterpart");
    }
    return *mapped;
}

colour::ColorScheme genColorScheme(const colour::SeedRequest &request, const model::ThemeProps &theme,
    const colour::SystemColourState &system)
{
    return colour::seededScheme(request, theme.primaryColor, schemeVariant(theme.schemeVariant), system);
}

} // namespace vantrel::layoutstate
