// Derived view-states over the real state containers: what they compute and,
// as much, when they tell their listeners.
#include "viewstate/ConfigViewStates.h"
#include "viewstate/ProxyGroupViewStates.h"
#include "viewstate/ViewStatesBase.h"

#include "async/VirtualClock.h"
#include "state/Listeners.h"
#include "state/StateRoot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vantrel::viewstate {
namespace {

using model::Group;
using model::GroupType;
using model::Proxy;

Group group(const QString &name, GroupType type, QStringList members, std::optional<QString> now = {},
    std::optional<bool> hidden = false, std::optional<QString> testUrl = {})
{
    Group g;
    g.name = name;
    g.type = type;
    g.now = std::move(now);
    g.hidden = hidden;
    g.testUrl = std::move(testUrl);
    for (const QString &member : members) {
        g.all.push_back(Proxy {member, QStringLiteral("Shadowsocks"), QStringLiteral("stale")});
    }
    return g;
}

QStringList namesOf(const GroupList &groups)
{
    QStringList out;
    for (const Group &g : groups) {
        out << g.name;
    }
    return out;
}

struct ViewStatesFixture : ViewStatesBase {
    void patch(const std::function<void(model::ClashConfig &)> &change)
    {
        model::ClashConfig next = cfg.patchClashConfigProvider().value();
        change(next);
        cfg.patchClashConfigProvider().set(next);
    }

    void setCurrentProfile(const model::TextMap &selected, const QString &label = QStringLiteral("p"))
    {
        model::Profile profile;
        profile.id = QStringLiteral("p1");
        profile.label = label;
        profile.selectedMap = selected;
        cfg.profilesProvider().set({profile});
        cfg.currentProfileIdProvider().set(profile.id);
    }
};

TEST_F(ViewStatesFixture, UpdateParamsNotifyOnceForCarriedSettingsAndNeverForOthers)
{
    const auto params = config.updateParamsProvider();
    const auto calls = count(params);

    patch([](model::ClashConfig &c) {
        c.dns.nameserver = {QStringLiteral("https://dns.example/q")};
        c.geoXUrl.asn = QStringLiteral("https://geo.example/asn.mmdb");
        c.hosts.insertOrAssign(QStringLiteral("a.example"), QStringLiteral("127.0.0.1"));
    });
    settle();
    EXPECT_EQ(*calls, 0) << "DNS, geo data and hosts are not sent with the core settings";

    patch([](model::ClashConfig &c) { c.mixedPort = 7891; });
    patch([](model::ClashConfig &c) { c.mode = model::Mode::global; });
    settle();
    EXPECT_EQ(*calls, 1) << "two edits in one turn are one change";
    EXPECT_EQ(params->value().mixedPort, 7891);
    EXPECT_EQ(params->value().mode, model::Mode::global);

    patch([](model::ClashConfig &c) { c.logLevel = model::LogLevel::debug; });
    settle();
    EXPECT_EQ(*calls, 2);
}

TEST_F(ViewStatesFixture, AChoiceChangeMovesOnlyThatGroupsSelectedName)
{
    setCurrentProfile({{QStringLiteral("A"), QStringLiteral("x")}});
    run.groupsProvider().set({group(QStringLiteral("A"), GroupType::Selector,
                                  {QStringLiteral("x"), QStringLiteral("y")}, QStringLiteral("x")),
        group(QStringLiteral("B"), GroupType::Selector, {QStringLiteral("z")}, QStringLiteral("z"))});
    const auto visible = groups.currentGroupsStateProvider();
    const auto selectedA = groups.getSelectedProxyNameProvider(QStringLiteral("A"));
    const auto selectedB = groups.getSelectedProxyNameProvider(QStringLiteral("B"));
    settle();
    const GroupsState before = visible->value();
    const auto visibleCalls = count(visible);
    const auto callsA = count(selectedA);
    const auto callsB = count(selectedB);

    // The user picks y in A; the core reports the new choice with fresh groups.
    setCurrentProfile({{QStringLiteral("A"), QStringLiteral("y")}});
    run.groupsProvider().set({group(QStringLiteral("A"), GroupType::Selector,
                                  {QStringLiteral("x"), QStringLiteral("y")}, QStringLiteral("y")),
        group(QStringLiteral("B"), GroupType::Selector, {QStringLiteral("z")}, QStringLiteral("z"))});
    settle();

    EXPECT_EQ(visible->value(), before);
    EXPECT_EQ(*visibleCalls, 0);
    EXPECT_EQ(*callsA, 1);
    EXPECT_EQ(selectedA->value(), QStringLiteral("y"));
    EXPECT_EQ(*callsB, 0);
}

TEST_F(ViewStatesFixture, TheOutboundModeDecidesWhichGroupsShow)
{
    run.groupsProvider().set({group(QStringLiteral("GLOBAL"), GroupType::Selector, {QStringLiteral("x")}),
        group(QStringLiteral("Shown"), GroupType::Selector, {QStringLiteral("x")}),
        group(QStringLiteral("Hidden"), GroupType::Selector, {QStringLiteral("x")}, {}, true),
        group(QStringLiteral("NoFlag"), GroupType::Selector, {QStringLiteral("x")}, {}, std::nullopt)});
    const auto visible = groups.currentGroupsStateProvider();

    const std::pair<model::Mode, QStringList> cases[] = {
        {model::Mode::rule, {QStringLiteral("Shown")}},
        {model::Mode::global,
            {QStringLiteral("GLOBAL"), QStringLiteral("Shown"), QStringLiteral("Hidden"),
                QStringLiteral("NoFlag")}},
        {model::Mode::direct, {}},
    };
    for (const auto &[mode, expected] : cases) {
        patch([mode = mode](model::ClashConfig &c) { c.mode = mode; });
        settle();
        EXPECT_EQ(namesOf(visible->value().value), expected) << model::enumPrint(mode).toStdString();
    }
    patch([](model::ClashConfig &c) { c.mode = model::Mode::global; });
    settle();
    EXPECT_EQ(visible->value().value.front().all.front().now, QString()) << "choices are blanked";
}

TEST_F(ViewStatesFixture, SearchKeepsGroupsOnlyThroughTheirProxies)
{
    const GroupsState all {{group(QStringLiteral("hk group"), GroupType::Selector, {QStringLiteral("JP-01")}),
        group(QStringLiteral("G"), GroupType::Selector,
            {QStringLiteral("HK-01"), QStringLiteral("us"), QStringLiteral("hk-02")})}};
    const GroupsState found = filterGroups(all, QStringLiteral("hK"));
    ASSERT_EQ(namesOf(found.value), QStringList {QStringLiteral("G")});
    ASSERT_EQ(found.value.front().all.size(), 2u);
    EXPECT_EQ(found.value.front().all[1].name, QStringLiteral("hk-02"));
    EXPECT_TRUE(filterGroups(all, QStringLiteral("nothing")).value.empty());
    EXPECT_EQ(filterGroups(all, QString()), all);
}

TEST_F(ViewStatesFixture, ColumnsFollowTheContentWidthAndLayout)
{
    struct Case {
        double width;
        int loose, standard, tight;
    };
    for (const Case &c : {Case {250, 1, 2, 3}, Case {0, 1, 2, 3}, Case {-40, 1, 2, 3}, Case {600, 2, 3, 4},
             Case {751, 3, 4, 5}}) {
        EXPECT_EQ(proxiesColumns(c.width, model::ProxiesLayout::loose), c.loose) << c.width;
        EXPECT_EQ(proxiesColumns(c.width, model::ProxiesLayout::standard), c.standard) << c.width;
        EXPECT_EQ(proxiesColumns(c.width, model::ProxiesLayout::tight), c.tight) << c.width;
    }

    const auto columns = groups.getProxiesColumnsProvider();
    run.viewSizeProvider().set(QSizeF(900, 600));
    run.sideWidthProvider().set(150);
    settle();
    EXPECT_EQ(config.contentWidthProvider()->value(), 750);
    EXPECT_EQ(columns->value(), 3);
}

TEST_F(ViewStatesFixture, ReapplyFollowsProfileDnsOverrideAndAppendedSystemDnsButNotTheLabel)
{
    setCurrentProfile({});
    const auto needSetup = config.needSetupProvider();
    const auto setup = config.setupStateProvider(QStringLiteral("p1"));
    settle();
    const auto needCalls = count(needSetup);
    const auto setupCalls = count(setup);

    setCurrentProfile({}, QStringLiteral("renamed"));
    settle();
    EXPECT_EQ(*needCalls, 0);
    EXPECT_EQ(*setupCalls, 0) << "the label is no input of the runtime configuration";

    // With the override off, a DNS edit is only stored; the setup state still records it.
    patch([](model::ClashConfig &c) { c.dns.ipv6 = true; });
    settle();
    EXPECT_EQ(*needCalls, 0);
    EXPECT_EQ(*setupCalls, 1);

    cfg.networkSettingProvider().updateState([](model::NetworkProps n) {
        n.appendSystemDns = true;
        return n;
    });
    cfg.rulesProvider().set({model::Rule {QStringLiteral("r"), QStringLiteral("DOMAIN,a.example,DIRECT")}});
    settle();
    EXPECT_EQ(*needCalls, 1);
    EXPECT_EQ(*setupCalls, 2);
    EXPECT_TRUE(needSetup->value().c);

    // The switch decides whether the user's DNS counts, and then its edits do.
    cfg.overrideDnsProvider().set(true);
    settle();
    EXPECT_EQ(*needCalls, 2);
    ASSERT_TRUE(needSetup->value().b.has_value());
    EXPECT_TRUE(needSetup->value().b->ipv6);
    patch([](model::ClashConfig &c) { c.dns.ipv6 = false; });
    settle();
    EXPECT_EQ(*needCalls, 3);
    cfg.overrideDnsProvider().set(false);
    settle();
    EXPECT_EQ(*needCalls, 4);
    EXPECT_FALSE(needSetup->value().b.has_value());
}

TEST_F(ViewStatesFixture, CardsDescribeAndMeasureTheProxyAGroupReallyUses)
{
    setCurrentProfile({{QStringLiteral("Proxy"), QStringLiteral("Auto")}});
    run.groupsProvider().set({group(QStringLiteral("Proxy"), GroupType::Selector, {QStringLiteral("Auto")}),
        group(QStringLiteral("Auto"), GroupType::URLTest, {QStringLiteral("HK-01")}, QStringLiteral("HK-01"),
            false, QStringLiteral("https://inner.test"))});

    EXPECT_EQ(
        groups.getProxyDescProvider(Proxy {QStringLiteral("Auto"), QStringLiteral("URLTest"), {}})->value(),
        QStringLiteral("URLTest(HK-01)"));
    EXPECT_EQ(
        groups.getProxyDescProvider(Proxy {QStringLiteral("ss"), QStringLiteral("Shadowsocks"), {}})->value(),
        QStringLiteral("Shadowsocks"));
    EXPECT_EQ(
        groups.getProxyDescProvider(Proxy {QStringLiteral("Gone"), QStringLiteral("Selector"), {}})->value(),
        QStringLiteral("Selector"));

    const auto delay = groups.getDelayProvider(QStringLiteral("Proxy"), QStringLiteral("https://card.test"));
    const auto calls = count(delay);
    run.delayDataSourceProvider().setDelays(
        {model::Delay {QStringLiteral("HK-01"), QStringLiteral("https://card.test"), 999},
            model::Delay {QStringLiteral("other"), QStringLiteral("https://inner.test"), 5}});
    settle();
    EXPECT_EQ(delay->value(), std::nullopt) << "the innermost group's URL wins over the card's";
    EXPECT_EQ(*calls, 0);

    run.delayDataSourceProvider().setDelays(
        {model::Delay {QStringLiteral("HK-01"), QStringLiteral("https://inner.test"), 42}});
    settle();
    EXPECT_EQ(delay->value(), 42);
    EXPECT_EQ(*calls, 1);

    EXPECT_EQ(groups.getRealTestUrlProvider(QString())->value(), cfg.appSettingProvider().ref().testUrl);
    EXPECT_EQ(groups.getRealTestUrlProvider()->value(), cfg.appSettingProvider().ref().testUrl);
}

TEST_F(ViewStatesFixture, ADelayResultWakesOnlyTheCardsThatShowItAndFollowsAChangedChoice)
{
    const QString url = cfg.appSettingProvider().ref().testUrl;
    setCurrentProfile({{QStringLiteral("Auto"), QStringLiteral("HK-01")}});
    run.groupsProvider().set({group(
        QStringLiteral("Auto"), GroupType::Selector, {QStringLiteral("HK-01"), QStringLiteral("JP-01")})});
    const auto hk = groups.getDelayProvider(QStringLiteral("HK-01"));
    const auto jp = groups.getDelayProvider(QStringLiteral("JP-01"));
    const auto autoGroup = groups.getDelayProvider(QStringLiteral("Auto"));
    const auto hkCalls = count(hk);
    const auto jpCalls = count(jp);
    const auto autoCalls = count(autoGroup);

    run.delayDataSourceProvider().setDelays({model::Delay {QStringLiteral("JP-01"), url, 80}});
    settle();
    EXPECT_EQ((std::vector<int> {*hkCalls, *jpCalls, *autoCalls}), (std::vector<int> {0, 1, 0}));

    // The group now leads to JP-01: its card shows JP-01's delay and hears
    // no more of HK-01.
    setCurrentProfile({{QStringLiteral("Auto"), QStringLiteral("JP-01")}});
    settle();
    EXPECT_EQ(autoGroup->value(), 80);
    EXPECT_EQ(*autoCalls, 1);
    run.delayDataSourceProvider().setDelays({model::Delay {QStringLiteral("HK-01"), url, 120}});
    settle();
    EXPECT_EQ((std::vector<int> {*hkCalls, *jpCalls, *autoCalls}), (std::vector<int> {1, 1, 1}));

    // Clearing the map reaches every card that had a delay.
    run.delayDataSourceProvider().set({});
    settle();
    EXPECT_EQ((std::vector<int> {*hkCalls, *jpCalls, *autoCalls}), (std::vector<int> {2, 2, 2}));
    EXPECT_EQ(autoGroup->value(), std::nullopt);
}

TEST_F(ViewStatesFixture, TrayShowsTheMixedPortAndTheSignedInUser)
{
    patch([](model::ClashConfig &c) {
        c.mixedPort = 7777;
        c.port = 8080;
        c.socksPort = 1080;
    });
    const auto tray = groups.trayStateProvider();
    const auto proxy = config.proxyStateProvider();
    EXPECT_EQ(tray->value().port, 7777);
    EXPECT_EQ(proxy->value().port, 7777);
    EXPECT_FALSE(tray->value().isLoggedIn);

    const auto calls = count(tray);
    user.setLoggedIn(true);
    settle();
    EXPECT_TRUE(tray->value().isLoggedIn);
    EXPECT_EQ(*calls, 1);
}

TEST_F(ViewStatesFixture, WithoutACurrentProfileNothingIsChosenOrUnfolded)
{
    cfg.currentProfileIdProvider().set(QStringLiteral("missing"));
    EXPECT_FALSE(config.currentProfileProvider()->value());
    EXPECT_TRUE(config.selectedMapProvider()->value().empty());
    EXPECT_TRUE(groups.proxiesListStateProvider()->value().currentUnfoldSet.empty());
    EXPECT_FALSE(groups.proxiesTabStateProvider()->value().currentGroupName);

    const auto unbound = config.getHotKeyActionProvider(model::HotAction::tun)->value();
    EXPECT_EQ(unbound, (model::HotKeyAction {model::HotAction::tun, std::nullopt, {}}));
    cfg.hotKeyActionsProvider().set({model::HotKeyAction {model::HotAction::mode, 65, {}},
        model::HotKeyAction {model::HotAction::mode, 66, {}}});
    EXPECT_EQ(config.getHotKeyActionProvider(model::HotAction::mode)->value().key, 65)
        << "the first binding wins";
}

TEST_F(ViewStatesFixture, TabBarHearsOnlyOfGroupNamesAndTheCurrentGroup)
{
    run.groupsProvider().set({group(QStringLiteral("A"), GroupType::Selector, {QStringLiteral("x")})});
    const auto tabBar = groups.proxiesTabControllerStateProvider();
    const auto needUpdate = groups.needUpdateGroupsProvider();
    settle();
    const auto tabCalls = count(tabBar);
    const auto updateCalls = count(needUpdate);

    run.groupsProvider().set(
        {group(QStringLiteral("A"), GroupType::Selector, {QStringLiteral("x"), QStringLiteral("y")})});
    settle();
    EXPECT_EQ(*tabCalls, 0) << "a new proxy in a group leaves the tab bar alone";

    run.groupsProvider().set({group(QStringLiteral("A"), GroupType::Selector, {QStringLiteral("x")}),
        group(QStringLiteral("B"), GroupType::Selector, {QStringLiteral("x")})});
    settle();
    EXPECT_EQ(*tabCalls, 1);
    EXPECT_EQ(tabBar->value().a, (QStringList {QStringLiteral("A"), QStringLiteral("B")}));

    // Opening the proxies page and a new sort type each ask for the groups again.
    EXPECT_EQ(*updateCalls, 0);
    run.currentPageLabelProvider().set(model::PageLabel::proxies);
    settle();
    cfg.proxiesStyleSettingProvider().updateState([](model::ProxiesStyle style) {
        style.sortType = model::ProxiesSortType::delay;
        return style;
    });
    settle();
    EXPECT_EQ(*updateCalls, 2);
    EXPECT_EQ(needUpdate->value(),
        (ProxyGroupViewStates::NeedUpdateGroups {true, 0, model::ProxiesSortType::delay}));
}

TEST_F(ViewStatesFixture, SystemDnsIsManagedOnlyWhileTheProxyRunsWithTun)
{
    const auto state = config.autoSetSystemDnsStateProvider();
    run.realTunEnableProvider().set(true);
    settle();
    EXPECT_FALSE(state->value().a) << "stopped";
    run.runTimeProvider().set(0);
    settle();
    EXPECT_TRUE(state->value().a);
    EXPECT_TRUE(config.isStartProvider()->value());
}

TEST_F(ViewStatesFixture, EqualArgumentsShareOneValueThatGoesWithItsLastHolder)
{
    auto first = config.profileProvider(QStringLiteral("p1"));
    EXPECT_EQ(config.profileProvider(QStringLiteral("p1")), first);
    EXPECT_FALSE(first->value());

    setCurrentProfile({});
    const std::weak_ptr<state::Derived<std::optional<model::Profile>>> dropped = first;
    first.reset();
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(config.profileProvider(QStringLiteral("p1"))->value()->id, QStringLiteral("p1"))
        << "a value made again starts from the containers";
}

} // namespace
} // namespace vantrel::viewstate
