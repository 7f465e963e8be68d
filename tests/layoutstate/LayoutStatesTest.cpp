// Navigation by width, the tools list by view mode, the proxies permission,
// profile columns and the theme's scheme: the pure rules of the layout,
// navigation and theme view-states.
#include "layoutstate/LayoutStates.h"

#include "model/AppState.h"
#include "model/EnumInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vantrel::layoutstate {
namespace {

using model::NavigationItem;
using model::NavigationItemMode;
using model::PageLabel;
using model::ViewMode;

// The navigation items as the interface builds them: every page with the
// modes of the switches (icons and page builders play no part here).
QList<NavigationItem> items(const NavigationSwitches &switches)
{
    // Pages are appended in the order of kNavigationPages, and the expected label strings below
    // rely on that order.
    QList<NavigationItem> list;
    for (const PageLabel page : kNavigationPages) {
        NavigationItem item;
        item.label = page;
        item.modes = navigationItemModes(page, switches);
        list.append(item);
    }
    return list;
}

// The flags are positional. As the rows below show, they stand for: proxies page allowed, proxies
// switched on, profiles, requests, connections, logs. Swapping two of them still compiles, so keep
// the order in mind when adding a row.
constexpr NavigationSwitches kAllOn {true, true, true, true, true, true};

std::string labels(const QList<NavigationItem> &list)
{
    // The separator is put in front of an item once there is text already, so the result has no
    // trailing space and an empty list gives an empty string.
    std::string out;
    for (const NavigationItem &item : list) {
        out += (out.empty() ? "" : " ") + model::enumName(item.label);
    }
    return out;
}

std::string modes(const QList<NavigationItemMode> &list)
{
    // The order of the list is kept, so "mobile+desktop" and "desktop+mobile" are different
    // results. An empty list becomes "none", which lets a failure message show it.
    std::string out;
    for (const NavigationItemMode mode : list) {
        out += (out.empty() ? "" : "+") + model::enumName(mode);
    }
    return out.empty() ? "none" : out;
}

TEST(LayoutStates, NavigationFollowsTheWidthNotTheViewMode)
{
    struct Case {
        double width;
        ViewMode viewMode;
        const char *shown;
    };
    const char *narrow = "dashboard shop proxies profiles account";
    const char *wide = "dashboard shop proxies profiles requests connections logs account";
    // Both limits belong to the smaller side: 600 is still mobile and 600.5 is laptop, 840 is
    // still laptop and 840.5 is desktop. The list of pages changes only at the first limit, so
    // laptop and desktop share the wide one.
    const Case cases[] = {
        {0, ViewMode::mobile, narrow},
        {599.9, ViewMode::mobile, narrow},
        {600, ViewMode::mobile, narrow},
        {600.5, ViewMode::laptop, wide},
        {840, ViewMode::laptop, wide},
        {840.5, ViewMode::desktop, wide},
        {1920, ViewMode::desktop, wide},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(model::AppState::viewModeOf(c.width), c.viewMode);
        EXPECT_EQ(labels(currentNavigationItems(items(kAllOn), c.width)), c.shown);
    }
    // The layout knows one limit where the view mode knows two: at 600.5 the layout is already
    // desktop although the view mode is laptop.
    EXPECT_EQ(navigationLayoutMode(600), NavigationItemMode::mobile);
    EXPECT_EQ(navigationLayoutMode(600.5), NavigationItemMode::desktop);
}

TEST(LayoutStates, ModesOfEachPageFollowTheSwitches)
{
    struct Case {
        const char *name;
        NavigationSwitches switches;
        // Modes of dashboard, shop, proxies, profiles, requests, connections,
        // resources, logs and account.
        std::array<const char *, 9> expected;
    };
    // Dashboard, shop, resources and account read the same in all four rows, as no switch touches
    // them. Proxies needs both of its flags: the last two rows each set just one of them and both
    // expect "none".
    const Case cases[] = {
        {"all on", kAllOn,
            {"mobile+desktop", "desktop+mobile", "mobile+desktop", "mobile+desktop", "desktop+more",
                "desktop+more", "more", "desktop+more", "desktop+mobile"}},
        {"all off", {},
            {"mobile+desktop", "desktop+mobile", "none", "none", "none", "none", "more", "none",
                "desktop+mobile"}},
        {"proxies switched off although allowed", {true, false, true, true, true, true},
            {"mobile+desktop", "desktop+mobile", "none", "mobile+desktop", "desktop+more", "desktop+more",
                "more", "desktop+more", "desktop+mobile"}},
        {"proxies switched on but not allowed", {false, true, false, false, true, false},
            {"mobile+desktop", "desktop+mobile", "none", "none", "none", "desktop+more", "more", "none",
                "desktop+mobile"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The index ties each expected entry to the page at the same place in kNavigationPages, so
        // a page added there needs its entry in every row, at the same position.
        for (std::size_t i = 0; i < kNavigationPages.size(); i++) {
            EXPECT_EQ(modes(navigationItemModes(kNavigationPages[i], c.switches)), c.expected[i])
                << model::enumName(kNavigationPages[i]);
        }
    }
    // An item with no mode is shown in no layout and not on the tools page.
    const auto hidden = items({false, true, false, false, false, false});
    // Proxies is switched on here but not allowed, so it is missing at both widths. Resources has
    // the "more" mode alone, which keeps it out of the navigation and on the tools page.
    EXPECT_EQ(labels(currentNavigationItems(hidden, 400)), "dashboard shop account");
    EXPECT_EQ(labels(currentNavigationItems(hidden, 1000)), "dashboard shop account");
    EXPECT_EQ(labels(moreToolsItems(hidden, ViewMode::mobile)), "resources");
}

TEST(LayoutStates, ProxiesPageDependsOnProfilesBeforeStartAndOnGroupsAfter)
{
    struct Case {
        bool initialised;
        bool hasGroups;
        bool hasProfiles;
        bool allowed;
    };
    // The rows cross the two flags so that reading the wrong one fails: before the start, groups
    // without profiles are refused, and after it, profiles without groups are refused.
    const Case cases[] = {
        {false, false, true, true}, {false, true, false, false}, {false, false, false, false},
        {true, true, false, true}, {true, false, true, false}, // direct mode shows no group
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.initialised << c.hasGroups << c.hasProfiles);
        EXPECT_EQ(mayShowProxiesPage(c.initialised, c.hasGroups, c.hasProfiles), c.allowed);
    }
}

TEST(LayoutStates, CurrentIndexSearchesFromTheEndAndFallsBackToZero)
{
    const auto wide = currentNavigationItems(items(kAllOn), 1000);
    const auto narrow = currentNavigationItems(items(kAllOn), 400);
    // The wide list has eight entries, with logs at 6 and account at 7. The narrow list drops
    // requests, connections and logs, which moves account to 4.
    EXPECT_EQ(currentNavigationIndex(wide, PageLabel::logs), 6);
    EXPECT_EQ(currentNavigationIndex(narrow, PageLabel::logs), 0) << "logs page after the window narrowed";
    EXPECT_EQ(currentNavigationIndex(narrow, PageLabel::account), 4);
    // An empty list also gives 0, so the result is not proof that an entry exists at that index.
    EXPECT_EQ(currentNavigationIndex({}, PageLabel::dashboard), 0);

    // With dashboard at both 0 and 5, a search from the front would answer 0. Expecting 5 pins the
    // direction of the search.
    auto twice = narrow;
    twice.append(narrow.front());
    EXPECT_EQ(currentNavigationIndex(twice, PageLabel::dashboard), 5);
}

TEST(LayoutStates, ToolsPageListsWhatTheNavigationLeavesOut)
{
    struct Case {
        const char *name;
        NavigationSwitches switches;
        ViewMode viewMode;
        const char *listed;
    };
    // On mobile the pages carrying "more" are listed. On laptop and desktop, requests, connections
    // and logs are already in the navigation through their desktop mode, which leaves resources. A
    // page that is switched off has no mode, so it is not moved to this list either.
    const Case cases[] = {
        {"mobile, all on", kAllOn, ViewMode::mobile, "requests connections resources logs"},
        {"laptop, all on", kAllOn, ViewMode::laptop, "resources"},
        {"desktop, all on", kAllOn, ViewMode::desktop, "resources"},
        {"mobile, requests and logs off", {true, true, true, false, true, false}, ViewMode::mobile,
            "connections resources"},
        {"mobile, all off", {}, ViewMode::mobile, "resources"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labels(moreToolsItems(items(c.switches), c.viewMode)), c.listed);
    }
}

TEST(LayoutStates, NetworkCheckStartsOnChangesWhileTheCardIsShown)
{
    using T = NetworkCheckTrigger;
    // A trigger holds a counter first and then whether the card is shown. An empty previous value
    // stands for the first one seen.
    struct Case {
        const char *name;
        std::optional<T> previous;
        T next;
        bool starts;
    };
    // A check starts when the next value has the card and differs from the previous one, or when
    // there is no previous one. Adding the card is enough with the counter still at 3, while a
    // raised counter without the card is not.
    const Case cases[] = {
        {"first value with the card", std::nullopt, {0, true}, true},
        {"first value without the card", std::nullopt, {0, false}, false},
        {"counter raised with the card", T {0, true}, {1, true}, true},
        {"counter raised without the card", T {0, false}, {1, false}, false},
        {"card added", T {3, false}, {3, true}, true},
        {"card removed", T {3, true}, {3, false}, false},
        {"nothing changed", T {3, true}, {3, true}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(startsNetworkCheck(c.previous, c.next), c.starts) << c.name;
    }
}

TEST(LayoutStates, ProfileColumnsAreAtLeastOne)
{
    struct Case {
        double width;
        int columns;
    };
    // The finite rows from zero up fit the width divided by 280 and rounded down, with one as the
    // minimum: 839 gives 2 and 840 gives 3. NaN and infinity need rules of their own, because
    // converting either straight to int is undefined in C++.
    const Case cases[] = {{0, 1}, {279, 1}, {559.9, 1}, {560, 2}, {839, 2}, {840, 3}, {1200, 4}, {-20, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max()}};
    for (const Case &c : cases) {
        EXPECT_EQ(profileColumns(c.width), c.columns) << c.width;
    }
}

TEST(LayoutStates, ThemeSchemeUsesTheSettingsVariantAndColour)
{
    colour::SystemColourState system;
    system.accentColor = colour::kDefaultAccentColor;
    // Looping over the enum's values brings a newly added variant into the test without a change
    // here.
    for (const auto variant : model::enumValues<model::SchemeVariant>()) {
        SCOPED_TRACE(model::enumName(variant));
        model::ThemeProps theme;
        theme.schemeVariant = variant;
        const colour::Variant mapped = schemeVariant(variant);
        // The two enums are matched by name, so renaming a variant on one side alone fails here.
        EXPECT_EQ(colour::variantName(mapped), model::enumName(variant));
        // The theme keeps its default colour, so the expected seed is that default and not the
        // accent colour set in the system state.
        EXPECT_EQ(genColorScheme({true, std::nullopt, false}, theme, system),
            colour::makeScheme(0xFF4A90E2u, mapped, true));
    }

    // A stored theme without a colour falls to the system's accent colour.
    model::ThemeProps noColour;
    noColour.primaryColor.reset();
    EXPECT_EQ(genColorScheme({}, noColour, system).seed, colour::kDefaultAccentColor);
}

} // namespace
} // namespace vantrel::layoutstate
