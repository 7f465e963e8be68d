// The layout, navigation and theme states over the real state containers:
// a change of the configuration or of the view width reaches each derived
// value once, and the colour scheme follows the seed that applies.
#include "viewstate/LayoutViewStates.h"
#include "viewstate/ViewStatesBase.h"

#include "colour/Hct.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace vantrel::viewstate {
namespace {

using model::NavigationItemMode;
using model::PageLabel;

// Drives the view states through the fixture's own configuration, run and system colour values,
// and checks both what a value holds and how often its listeners hear of it. A test edits a
// provider, calls settle() so that pending notifications go out, and then reads the counters;
// value(), by contrast, can be read straight after an edit. The items made here carry an icon and
// a builder but no label, yet the tests expect labels in the lists, so the label is set by the
// code under test.
model::NavigationItem pageItem(PageLabel page)
{
    model::NavigationItem item;
    item.icon = QString::fromStdString(model::enumName(page));
    item.builder
        = model::Operation<QObject *(QObject *)>([](QObject *parent) { return new QObject(parent); });
    return item;
}

QList<PageLabel> labelsOf(const QList<model::NavigationItem> &items)
{
    QList<PageLabel> labels;
    for (const model::NavigationItem &item : items) {
        labels << item.label;
    }
    return labels;
}

// The system colours are declared before the layout states because those take them on
// construction, and members are initialised in declaration order. Tests assign to system later and
// expect newly computed schemes to show the new colours.
struct LayoutFixture : ViewStatesBase {
    colour::SystemColourState system;
    LayoutViewStates layout {config, groups, system, &pageItem};

    void setWidth(double width)
    {
        run.viewSizeProvider().set(QSizeF(width, 700));
        settle();
    }

    // Edits a copy and sets it back whole, so fields set by earlier edits stay. Nothing is settled
    // here, which lets a test put several edits into one turn.
    void editApp(const std::function<void(model::AppSettingProps &)> &change)
    {
        model::AppSettingProps next = cfg.appSettingProvider().value();
        change(next);
        cfg.appSettingProvider().set(next);
    }

    void editTheme(const std::function<void(model::ThemeProps &)> &change)
    {
        model::ThemeProps next = cfg.themeSettingProvider().value();
        change(next);
        cfg.themeSettingProvider().set(next);
    }
};

// Notification counts of every value, read and reset together.
struct Counts {
    std::map<std::string, std::shared_ptr<int>> calls;

    std::map<std::string, int> take()
    {
        std::map<std::string, int> out;
        for (auto &[name, count] : calls) {
            // Reading a counter also zeroes it, so each take() covers just the time since the one
            // before.
            out[name] = std::exchange(*count, 0);
        }
        return out;
    }
};

TEST_F(LayoutFixture, WidthChangeReachesEachValueOnceAndOnlyWhenItMatters)
{
    editApp([](model::AppSettingProps &app) {
        app.openRequests = true;
        app.openLogs = true;
        app.openProfiles = true;
    });
    // This also settles the edits above, so neither they nor the first width are counted by the
    // listeners attached below.
    setWidth(600);
    const auto current = layout.currentNavigationItemsStateProvider();
    const auto navigation = layout.navigationStateProvider();
    const auto tools = layout.moreToolsSelectorStateProvider();
    Counts counts {{{"layoutChange", count(layout.layoutChangeProvider())}, {"current", count(current)},
        {"navigation", count(navigation)}, {"tools", count(tools)},
        {"dashboard", count(layout.dashboardStateProvider())},
        {"profiles", count(layout.profilesSelectorStateProvider())},
        {"checkIp", count(layout.checkIpProvider())}, {"scheme", count(layout.genColorSchemeProvider({}))}}};

    using L = PageLabel;
    EXPECT_EQ(labelsOf(current->value().value), (QList<L> {L::dashboard, L::shop, L::profiles, L::account}))
        << "600 is still the narrow navigation";
    EXPECT_EQ(labelsOf(tools->value().navigationItems), (QList<L> {L::requests, L::resources, L::logs}));

    // The narrow range includes 600 itself, so half a unit more is enough to switch to the laptop
    // mode. Requests and logs then move from the tools into the navigation, while the profile
    // columns stay the same and their listener hears nothing.
    setWidth(600.5);
    EXPECT_EQ(counts.take(),
        (std::map<std::string, int> {{"layoutChange", 1}, {"current", 1}, {"navigation", 1}, {"tools", 1},
            {"dashboard", 1}, {"profiles", 0}, {"checkIp", 0}, {"scheme", 0}}));
    EXPECT_EQ(labelsOf(current->value().value),
        (QList<L> {L::dashboard, L::shop, L::profiles, L::requests, L::logs, L::account}));
    EXPECT_EQ(labelsOf(tools->value().navigationItems), QList<L> {L::resources})
        << "the wide navigation shows requests and logs itself";
    EXPECT_EQ(navigation->value().viewMode, model::ViewMode::laptop);

    // The step is from 600.5 to 840, and both widths are laptop mode, so the navigation and tools
    // values come out equal and stay silent.
    setWidth(840);
    EXPECT_EQ(counts.take(),
        (std::map<std::string, int> {{"layoutChange", 1}, {"current", 0}, {"navigation", 0}, {"tools", 0},
            {"dashboard", 1}, {"profiles", 1}, {"checkIp", 0}, {"scheme", 0}}))
        << "839 and 840 differ only in profile columns";
    EXPECT_EQ(layout.profilesSelectorStateProvider()->value().columns, 3);
}

TEST_F(LayoutFixture, ConfigurationChangeReachesEachValueOnce)
{
    editApp(
        [](model::AppSettingProps &app) { app.dashboardWidgets = {model::DashboardWidget::networkSpeed}; });
    setWidth(1000);
    // The logs item is not shown yet, so the index falls back to 0 instead of marking the page as
    // missing.
    run.currentPageLabelProvider().set(PageLabel::logs);
    const auto navigation = layout.navigationStateProvider();
    const auto trigger = layout.checkIpProvider();
    Counts counts {{{"items", count(layout.navigationItemsStateProvider())},
        {"navigation", count(navigation)}, {"tools", count(layout.moreToolsSelectorStateProvider())},
        {"dashboard", count(layout.dashboardStateProvider())}, {"checkIp", count(trigger)},
        {"layoutChange", count(layout.layoutChangeProvider())}}};
    EXPECT_EQ(navigation->value().currentIndex, 0) << "the logs page is not in the navigation";

    // Both edits come before a single settle(), so the navigation state, which holds the items as
    // well as the locale, is reported once and not twice. Logs then sits at index 2, since
    // dashboard is 0 and shop is 1.
    editApp([](model::AppSettingProps &app) { app.openLogs = true; });
    editApp([](model::AppSettingProps &app) { app.locale = QStringLiteral("de"); });
    settle();
    EXPECT_EQ(counts.take(),
        (std::map<std::string, int> {{"items", 1}, {"navigation", 1}, {"tools", 0}, {"dashboard", 0},
            {"checkIp", 0}, {"layoutChange", 0}}))
        << "two edits in one turn are one change; the desktop tools list holds no logs";
    EXPECT_EQ(navigation->value().currentIndex, 2) << "after dashboard and shop";
    EXPECT_EQ(navigation->value().locale, QStringLiteral("de"));

    // The network check: the card added starts one, a raised counter with
    // the card starts one, removing it starts none.
    std::optional<layoutstate::NetworkCheckTrigger> heard = trigger->value();
    int checks = 0;
    // std::exchange hands over the trigger heard before and stores the new one in the same step,
    // so each call compares neighbouring values. Starting from the current value gives the first
    // change something real to be compared with.
    trigger->listen(&context, [&](const auto *, const layoutstate::NetworkCheckTrigger &next) {
        checks += layoutstate::startsNetworkCheck(std::exchange(heard, next), next) ? 1 : 0;
    });
    // Each step needs its own settle(), or several changes would merge into one notification. The
    // trace is: card added, check 1; counter raised with the card, check 2; card removed, none;
    // counter raised without the card, none. That makes four notifications but two checks.
    editApp([](model::AppSettingProps &app) {
        app.dashboardWidgets = {model::DashboardWidget::networkDetection};
    });
    settle();
    run.checkIpNumProvider().add();
    settle();
    editApp(
        [](model::AppSettingProps &app) { app.dashboardWidgets = {model::DashboardWidget::networkSpeed}; });
    settle();
    run.checkIpNumProvider().add();
    settle();
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(counts.take()["checkIp"], 4);

    // Text scale is part of the layout change next to the width, so this theme edit notifies it
    // with the width still at 1000.
    editTheme([](model::ThemeProps &theme) { theme.textScale = model::TextScale {true, 1.2}; });
    settle();
    EXPECT_EQ(counts.take()["layoutChange"], 1);
    EXPECT_EQ(layout.layoutChangeProvider()->value(), (LayoutViewStates::LayoutChange {1000, {true, 1.2}}));
}

TEST_F(LayoutFixture, ProxiesPageFollowsProfilesBeforeStartAndGroupsAfter)
{
    editApp([](model::AppSettingProps &app) { app.openProxies = true; });
    const auto items = layout.navigationItemsStateProvider();
    // Index 2 is the proxies item, which stays in the list when it is not shown; an empty modes
    // list is what hides it. Reading through the provider on each call picks up the latest edit
    // without settle().
    const auto proxiesModes = [&] { return items->value().value.at(2).modes; };
    const QList<NavigationItemMode> shown {NavigationItemMode::mobile, NavigationItemMode::desktop};

    EXPECT_TRUE(proxiesModes().isEmpty());
    model::Profile profile;
    profile.id = QStringLiteral("p1");
    cfg.profilesProvider().set({profile});
    EXPECT_EQ(proxiesModes(), shown) << "before start a profile is enough";

    run.initProvider().set(true);
    EXPECT_TRUE(proxiesModes().isEmpty()) << "once started, only groups count";
    model::Group group;
    group.name = QStringLiteral("Proxy");
    group.type = model::GroupType::Selector;
    group.hidden = false;
    group.all.push_back(model::Proxy {QStringLiteral("a"), QStringLiteral("Shadowsocks"), QString()});
    run.groupsProvider().set({group});
    EXPECT_EQ(proxiesModes(), shown);

    editApp([](model::AppSettingProps &app) { app.openProxies = false; });
    EXPECT_TRUE(proxiesModes().isEmpty()) << "switched off, whatever the groups";
    editApp([](model::AppSettingProps &app) { app.openProxies = true; });
    model::ClashConfig direct = cfg.patchClashConfigProvider().value();
    direct.mode = model::Mode::direct;
    cfg.patchClashConfigProvider().set(direct);
    EXPECT_TRUE(proxiesModes().isEmpty()) << "direct mode shows no group";
    // Operations compare by identity, so a builder made anew during a recomputation would fail
    // here even if it built the same page.
    EXPECT_EQ(items->value().value.at(2).builder,
        layout.navigationItemsStateProvider()->value().value.at(2).builder)
        << "the items keep their page builders across recomputations";
}

TEST_F(LayoutFixture, SchemeSeedPrecedenceShowsInPrimary)
{
    // The seeds all differ, so the primary colour tells which source was used.
    constexpr colour::Argb configured = 0xFF4A90E2u;
    constexpr colour::Argb own = 0xFF00A86Bu;
    constexpr colour::Argb accent = 0xFFB00020u;
    const colour::CorePalette palette
        = colour::schemePalettes(colour::Hct::fromArgb(0xFF7D5260u), colour::Variant::tonalSpot);
    const auto primaryOf = [](colour::Argb seed, bool dark) {
        return colour::makeScheme(seed, colour::Variant::content, dark).primary();
    };

    struct Case {
        const char *name;
        // The request reads as dark flag, own colour, then whether to pass over the configured
        // colour.
        colour::SeedRequest request;
        std::optional<qint64> primaryColor;
        bool withPalette;
        // Where the palette applies, the seed is a tone of its primary: 40 for a light scheme, 80
        // for a dark one.
        colour::Argb expectedSeed;
    };
    const Case cases[] = {
        {"own colour first", {true, own, false}, configured, true, own},
        {"then the configured colour", {false, {}, false}, configured, true, configured},
        {"ignored configuration, palette light", {false, {}, true}, configured, true,
            palette.primary.tone(40)},
        {"no configuration, palette dark", {true, {}, false}, std::nullopt, true, palette.primary.tone(80)},
        {"no palette: the accent", {true, {}, true}, configured, false, accent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the scheme is read. The five requests all differ, so each case gets a
        // member not computed before; a new case that repeats a request could see the colours of
        // the earlier one.
        system = {c.withPalette ? std::optional(palette) : std::nullopt, accent};
        editTheme([&](model::ThemeProps &theme) { theme.primaryColor = c.primaryColor; });
        // A fresh member, since the system colours are read when computing.
        const auto scheme = layout.genColorSchemeProvider(c.request);
        EXPECT_EQ(scheme->value().primary(), primaryOf(c.expectedSeed, c.request.dark));
    }
}

TEST_F(LayoutFixture, ConfiguredColourReachesOnlyMembersThatFollowIt)
{
    system = {std::nullopt, 0xFF0058BCu};
    const auto main = layout.genColorSchemeProvider({});
    const auto preview = layout.genColorSchemeProvider({false, std::nullopt, true});
    const auto rootCalls = count(main);
    const auto previewCalls = count(preview);

    // Both edits fall into one turn, so the main scheme is reported once. These counters are not
    // reset, and the 2 expected later means one more notification after this one.
    editTheme([](model::ThemeProps &theme) { theme.primaryColor = 0xFF00A86B; });
    editTheme([](model::ThemeProps &theme) { theme.pureBlack = !theme.pureBlack; });
    settle();
    EXPECT_EQ(*rootCalls, 1);
    EXPECT_EQ(*previewCalls, 0) << "a preview passes over the configured colour";
    EXPECT_EQ(
        main->value().primary(), colour::makeScheme(0xFF00A86Bu, colour::Variant::content, false).primary());

    editTheme([](model::ThemeProps &theme) { theme.schemeVariant = model::SchemeVariant::monochrome; });
    settle();
    EXPECT_EQ(*rootCalls, 2);
    EXPECT_EQ(*previewCalls, 1) << "every member follows the variant";
}

TEST_F(LayoutFixture, AccentColourBeforeStartUpIsAnError)
{
    // The request passes over the configured colour, and system has neither a palette nor an
    // accent yet, so no seed is left and reading throws.
    const auto scheme = layout.genColorSchemeProvider({false, std::nullopt, true});
    EXPECT_THROW(scheme->value(), std::logic_error);
    system.accentColor = 0xFF0058BCu;
    EXPECT_EQ(
        scheme->value().primary(), colour::makeScheme(0xFF0058BCu, colour::Variant::content, false).primary())
        << "the failed computation is tried again on the next read";
}

} // namespace
} // namespace vantrel::viewstate
