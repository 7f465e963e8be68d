// Proxy choice, mode, delays and the guarded run, against the stand-in core where the core
// takes part.
#include "AppRunFixture.h"

#include "async/UncaughtError.h"
#include "runtime/builder/LandingProxy.h"

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;
using model::FunctionTag;

namespace {

// Gives the member the group has selected, or none both when the group is missing and when it has
// no selection. It reads the client's list, so after a change the groups must be reloaded before
// it shows what the core holds.
std::optional<QString> nowOf(AppHarness &h, const QString &groupName)
{
    const model::Group *group = model::getGroup(h.run().groupsProvider().ref(), groupName);
    return group ? group->now : std::nullopt;
}

// Connects the core and applies the profile without starting the proxy.
void connectAndApply(AppHarness &h)
{
    // The task needs a name because drive takes it by reference and reads its result afterwards.
    auto init = h.controller->init();
    h.drive(init);
    ASSERT_EQ(h.run().coreStatusProvider().value(), model::CoreStatus::connected);
    // A connected status alone would only show that the link is up; this shows that the profile
    // was applied as well.
    ASSERT_TRUE(h.global->lastSetupState().has_value());
    // Let the debounced follow-ups of the apply run out.
    h.clock.advance(1s);
}

TEST(ProxyChoice, TwoChoicesWithin600msChangeTheCoreOnceToTheSecond)
{
    AppHarness h;
    h.addProfile();
    connectAndApply(h);
    auto &debouncer = h.global->debouncer();
    // No IP check may be left over from the apply, or the pending check seen later could not be
    // put down to the proxy choice.
    ASSERT_FALSE(debouncer.isPending(FunctionTag::addCheckIpNum));
    const qint64 checksBefore = h.run().checkIpNumProvider().value();

    // Every new choice restarts the 600 ms wait. B, chosen at 0 ms, would be due at 600 ms; the
    // choices at 300 ms move that to 900 ms, and only the last one, DIRECT, is sent.
    h.controller->changeProxyDebounce(QStringLiteral("Proxy"), QStringLiteral("B"));
    h.clock.advance(300ms);
    h.controller->changeProxyDebounce(QStringLiteral("Proxy"), QStringLiteral("A"));
    h.controller->changeProxyDebounce(QStringLiteral("Proxy"), QStringLiteral("DIRECT"));
    h.clock.advance(300ms);
    // When the first choice had been sent, its answer would now schedule the IP check.
    EXPECT_FALSE(QTest::qWaitFor([&] { return debouncer.isPending(FunctionTag::addCheckIpNum); }, 300));
    h.clock.advance(300ms);
    // The core's answer arrives over a real socket, so this waits in real time. The virtual clock
    // stands still meanwhile, which keeps the debounced follow-ups pending long enough to be seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return debouncer.isPending(FunctionTag::updateGroups); }, 5000));
    EXPECT_TRUE(debouncer.isPending(FunctionTag::addCheckIpNum));
    h.clock.advance(600ms);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return nowOf(h, QStringLiteral("Proxy")) == QStringLiteral("DIRECT"); }, 5000))
        << "the groups were reloaded from the core";
    // One more check, not three: the replaced choices B and A cause none of their own.
    EXPECT_EQ(h.run().checkIpNumProvider().value(), checksBefore + 1);
}

TEST(ProxyChoice, GlobalChoiceGoesThroughTheActiveLandingProxy)
{
    AppHarness h;
    h.addProfile();
    runtime::LandingProxyItem landing;
    landing.id = runtime::LandingProxyService::createId();
    landing.name = QStringLiteral("exit");
    landing.host = QStringLiteral("127.0.0.1");
    landing.port = 1080;
    // Stored and made active before the profile is applied, so that the apply already finds the
    // landing proxy.
    h.global->landingProxies().upsertItem(landing);
    h.global->landingProxies().setActiveId(landing.id);
    connectAndApply(h);

    const struct {
        QString chosen;
        QString sent;
    } cases[] = {
        {QStringLiteral("A"), runtime::targetProxyName(QStringLiteral("A"))},
        {QStringLiteral("DIRECT"), QStringLiteral("DIRECT")},
        {runtime::targetProxyName(QStringLiteral("B")), runtime::targetProxyName(QStringLiteral("B"))},
    };
    // An ordinary proxy is turned into its landing name, DIRECT is passed on unchanged, and a name
    // that already is a landing name is not converted twice. Reloading the groups after each
    // change compares against the core's selection rather than the client's own request.
    for (const auto &c : cases) {
        auto changing = h.controller->changeProxy(QStringLiteral("GLOBAL"), c.chosen);
        h.drive(changing);
        auto reloading = h.controller->updateGroups();
        h.drive(reloading);
        EXPECT_EQ(nowOf(h, QStringLiteral("GLOBAL")), c.sent) << c.chosen.toStdString();
    }

    // Other groups never take the landing name.
    auto changing = h.controller->changeProxy(QStringLiteral("Proxy"), QStringLiteral("B"));
    h.drive(changing);
    auto reloading = h.controller->updateGroups();
    h.drive(reloading);
    EXPECT_EQ(nowOf(h, QStringLiteral("Proxy")), QStringLiteral("B"));
}

// Each delay result may carry the epoch in which its test began, and clearDelay starts a new
// epoch. Were before 0, "late" and "lateGroup" would arrive with 0 after the epoch became 1 and be
// dropped, while "current" and "currentGroup" carry 1 and are kept. "event" carries no epoch and
// is kept too.
TEST(Delays, ResultsOfAnEarlierGenerationAreDropped)
{
    AppHarness h;
    auto &delays = h.run().delayDataSourceProvider();
    const QString url = QStringLiteral("https://t.example/204");
    const auto delay = [&](const char *name, qint64 value) {
        return model::Delay {QString::fromLatin1(name), url, value};
    };
    const qint64 before = h.controller->delayEpoch();
    // Puts a call that fails the test under the refresh tag; clearDelay has to leave nothing
    // pending there.
    h.global->debouncer().call(
        FunctionTag::updateDelay, [] { FAIL() << "the group refresh of delay events ran"; });

    // Valid when it is set, but cleared before it is read, so it must be missing from the final
    // map as well.
    h.controller->setDelay(delay("queued", 1), before);
    h.controller->clearDelay();
    EXPECT_EQ(h.controller->delayEpoch(), before + 1);
    EXPECT_FALSE(h.global->debouncer().isPending(FunctionTag::updateDelay));

    h.controller->setDelay(delay("late", 2), before);
    h.controller->setDelays({delay("lateGroup", 3)}, before);
    h.controller->setDelay(delay("event", 4));
    h.controller->setDelay(delay("current", 5), before + 1);
    h.controller->setDelays({delay("currentGroup", 6)}, before + 1);
    h.clock.advance(1s);

    const auto &map = h.run().delayDataSourceProvider().ref();
    ASSERT_TRUE(map.contains(url));
    // The expected names are in key order, not in the order they were set, which began with
    // "event".
    EXPECT_EQ(map[url].keys(),
        (QStringList {QStringLiteral("current"), QStringLiteral("currentGroup"), QStringLiteral("event")}));
    EXPECT_EQ(delays.delayOf({url, QStringLiteral("current")}), 5);
}

// The groups are set by hand and no core is started. In rule mode GLOBAL and hidden groups are
// passed over, which leaves "Third". With no other visible group the name falls back to "Proxy",
// although the list has no such group. Global mode shows GLOBAL even when the list lacks it.
TEST(Mode, ChangeModeShowsTheFirstVisibleGroupAndUpdateModeCycles)
{
    AppHarness h;
    h.addProfile();
    const auto group = [](const char *name, bool hidden = false) {
        model::Group g;
        g.name = QString::fromLatin1(name);
        g.hidden = hidden;
        return g;
    };
    const struct {
        model::Mode mode;
        QList<model::Group> groups;
        QString shown;
    } cases[] = {
        {model::Mode::rule, {group("GLOBAL"), group("Hidden", true), group("Third")},
            QStringLiteral("Third")},
        {model::Mode::direct, {group("GLOBAL"), group("Hidden", true)}, QStringLiteral("Proxy")},
        {model::Mode::global, {group("Other")}, QStringLiteral("GLOBAL")},
    };
    const auto mode = [&] { return h.global->config().patchClashConfig.mode; };
    for (const auto &c : cases) {
        // Has to come before changeMode, which picks the shown group from this list.
        h.run().groupsProvider().set(c.groups);
        h.controller->changeMode(c.mode);
        EXPECT_EQ(mode(), c.mode);
        EXPECT_EQ(h.controller->getCurrentGroupName(), c.shown) << c.shown.toStdString();
    }
    // The clock has not moved since the mode changes, so their debounced IP check is still
    // waiting.
    EXPECT_TRUE(h.global->debouncer().isPending(FunctionTag::addCheckIpNum));

    // The last case left the mode at global, so three steps go through direct and rule and back to
    // global.
    QList<model::Mode> cycle;
    for (int i = 0; i < 3; ++i) {
        h.controller->updateMode();
        cycle << mode();
    }
    EXPECT_EQ(cycle, (QList<model::Mode> {model::Mode::direct, model::Mode::rule, model::Mode::global}));
    EXPECT_EQ(h.controller->getCurrentGroupName(), QStringLiteral("GLOBAL"))
        << "updateMode leaves the shown group";
}

TEST(PanelRoute, RuntimeProxyUrlPrefersTheMixedPort)
{
    // Declared before the harness so that it outlives the controller whose callback writes to it.
    QStringList refreshed;
    PanelLink panel;
    panel.refreshApiRouteForProxy = [&](QString url) -> QCoro::Task<void> {
        refreshed << url;
        co_return;
    };
    AppHarness h(panel);
    const struct {
        qint64 mixed;
        qint64 socks;
        std::optional<QString> url;
    } cases[] = {
        {7990, 7891, QStringLiteral("socks5://127.0.0.1:7990")},
        {0, 7891, QStringLiteral("socks5://127.0.0.1:7891")},
        {0, 0, std::nullopt},
    };
    // With both ports set, 7990 wins over 7891; a mixed port of 0 falls back to the SOCKS port;
    // with both at 0 there is no URL and the callback is not called, so three rounds record two
    // addresses.
    for (const auto &c : cases) {
        h.global->root().configStates().patchClashConfigProvider().updateState(
            [&](model::ClashConfig config) -> std::optional<model::ClashConfig> {
                config.mixedPort = c.mixed;
                config.socksPort = c.socks;
                return config;
            });
        EXPECT_EQ(h.controller->getRuntimeProxyUrl(), c.url);
        auto refreshing = h.controller->refreshPanelApiRouteForRuntimeProxy();
        // No driving is needed, since the callback finishes without suspending.
        async::testing::resultOf(refreshing);
    }
    EXPECT_EQ(refreshed,
        (QStringList {QStringLiteral("socks5://127.0.0.1:7990"), QStringLiteral("socks5://127.0.0.1:7891")}))
        << "no route change without a local port";
}

TEST(SafeRun, StopsOnlyTheLoadingIndicatorItStarted)
{
    AppHarness h;
    auto &loading = h.run().loadingProvider();
    // Holds the loading indicator for five virtual seconds, while a second run that did not ask
    // for it fails and ends.
    auto slow = h.controller->safeRunVoid(
        [&]() -> QCoro::Task<void> { co_await h.clock.sleep(5s); }, QStringLiteral("slow"), true);
    EXPECT_TRUE(loading.value());

    auto failing = h.controller->safeRunVoid(
        []() -> QCoro::Task<void> {
            throw std::runtime_error("refused");
            co_return;
        },
        QStringLiteral("quick"), false, false);
    // The exception does not reach the caller: the run gives false and logs the error under its
    // title.
    EXPECT_FALSE(async::testing::resultOf(failing));
    EXPECT_TRUE(h.logged(QStringLiteral("quick===> refused")));
    h.clock.advance(2s);
    EXPECT_TRUE(loading.value()) << "the slow run still works";

    // Together with the two seconds above this completes the five-second sleep, so the slow run
    // ends and takes its indicator with it.
    h.clock.advance(3s);
    EXPECT_TRUE(async::testing::resultOf(slow));
    EXPECT_FALSE(loading.value());
}

} // namespace

namespace {

// A groups load waiting to ask an empty core again must not wake into a controller and a core
// link that have gone in the meantime (the sanitizers see it when it does).
TEST(GroupsLoad, AWaitBetweenAttemptsOutlivesNeitherTheControllerNorTheCore)
{
    AppHarness h;
    auto init = h.controller->init();
    h.drive(init);
    h.clock.advance(1s);
    // Counted once the start-up's timers have settled, so any timer beyond this number shows that
    // the load has begun its wait.
    const std::size_t idle = h.clock.pendingTimers();
    // Without a profile the core lists no groups, so the load waits and asks again.
    async::detach(h.controller->updateGroups());
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.clock.pendingTimers() > idle; }, 5000));
    h.controller.reset();
    h.global.reset();
    // Moves past the retry wait with both objects gone, and processEvents then delivers whatever
    // that wake-up queued. Nothing is asserted afterwards; the test is about getting through these
    // two steps.
    h.clock.advance(1s);
    QCoreApplication::processEvents();
}

} // namespace
