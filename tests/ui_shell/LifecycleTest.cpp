// The window's life turned into the controller's reactions, the network's
// changes, and the public-IP check behind the dashboard's card.
#include "ShellFixture.h"

#include "../async/AsyncTestSupport.h"
#include "app/DetectionState.h"
#include "support/WidgetShot.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/kit/Render.h"
#include "ui/kit/ThemeScope.h"
#include "ui/shell/AppStateManager.h"
#include "ui/shell/ConnectivityManager.h"
#include "ui/shell/MainWindow.h"

#include <QTcpSocket>
#include <QTimer>

namespace vantrel::ui::shell::test {
namespace {

using namespace std::chrono_literals;
using Lookup = model::Result<model::IpInfo>;

// A lookup on virtual time: answers `answer` after `delay`, counting the calls.
struct FakeIpLookup {
    async::VirtualClock &clock;
    async::Duration delay {100};
    Lookup answer = Lookup::success(model::IpInfo {});
    int calls = 0;

    app::DetectionState::Lookup function()
    {
        return [this](async::CancellationSource) -> QCoro::Task<Lookup> {
            ++calls;
            const Lookup result = answer;
            co_await clock.sleep(delay);
            co_return result;
        };
    }
};

model::IpInfo ipInfo(const char *ip)
{
    model::IpInfo info;
    info.ip = QString::fromLatin1(ip);
    return info;
}

TEST(DetectionState, ChecksCollapseWithin1200msAndANewerCheckOwnsTheState)
{
    async::VirtualClock clock;
    model::AppState appState;
    FakeIpLookup lookup {clock};
    lookup.answer = Lookup::success(ipInfo("1.1.1.1"));
    app::DetectionState detection(
        clock, [&]() -> const model::AppState & { return appState; }, lookup.function());

    // Not initialised yet: nothing is looked up.
    detection.startCheck();
    clock.advance(2s);
    EXPECT_EQ(lookup.calls, 0);
    EXPECT_TRUE(detection.state().isLoading);

    appState.isInit = true;
    detection.startCheck();
    clock.advance(1000ms);
    detection.startCheck();
    clock.advance(1199ms);
    EXPECT_EQ(lookup.calls, 0);
    clock.advance(1ms);
    EXPECT_EQ(lookup.calls, 1);
    clock.advance(100ms);
    EXPECT_EQ(detection.state(), (viewstate::NetworkDetectionState {false, ipInfo("1.1.1.1")}));

    // Stopped both times: the address found while stopped stands.
    detection.startCheck();
    clock.advance(1300ms);
    EXPECT_EQ(lookup.calls, 1);

    // Running now: looked up again. A second check started while the first
    // waits wins, whatever the first answers later.
    appState.runTime = 5;
    lookup.delay = 2000ms;
    lookup.answer = Lookup::success(ipInfo("2.2.2.2"));
    detection.startCheck();
    clock.advance(1200ms);
    EXPECT_EQ(detection.state(), (viewstate::NetworkDetectionState {true, std::nullopt}));
    lookup.delay = 100ms;
    lookup.answer = Lookup::success(ipInfo("3.3.3.3"));
    detection.startCheck();
    clock.advance(1300ms);
    EXPECT_EQ(detection.state(), (viewstate::NetworkDetectionState {false, ipInfo("3.3.3.3")}));
    // The first lookup answers only now.
    clock.advance(1000ms);
    EXPECT_EQ(detection.state(), (viewstate::NetworkDetectionState {false, ipInfo("3.3.3.3")}));
    EXPECT_EQ(lookup.calls, 3);
}

TEST(DetectionState, NoAddressShowsAfter300msAndAFailureStaysLoading)
{
    async::VirtualClock clock;
    model::AppState appState;
    appState.isInit = true;
    FakeIpLookup lookup {clock, 0ms, Lookup::success(model::IpInfo {})};
    lookup.answer.data.reset();
    app::DetectionState detection(
        clock, [&]() -> const model::AppState & { return appState; }, lookup.function());
    QList<viewstate::NetworkDetectionState> seen;
    QObject context;
    detection.listen(&context, [&](const viewstate::NetworkDetectionState &state) { seen << state; });

    detection.startCheck();
    clock.advance(1200ms);
    EXPECT_TRUE(detection.state().isLoading);
    clock.advance(299ms);
    EXPECT_TRUE(detection.state().isLoading);
    clock.advance(1ms);
    EXPECT_EQ(detection.state(), (viewstate::NetworkDetectionState {false, std::nullopt}));
    // Nothing is loading and no address is known: a retry asks again.
    detection.tryStartCheck();
    EXPECT_TRUE(detection.checkPending());

    lookup.answer = Lookup::error(QStringLiteral("all sources failed"));
    clock.advance(1200ms);
    EXPECT_EQ(detection.state(), (viewstate::NetworkDetectionState {true, std::nullopt}));
    // While loading, a retry asks nothing.
    detection.tryStartCheck();
    EXPECT_FALSE(detection.checkPending());
    EXPECT_EQ(seen.size(), 2);
}

// Runs the event loop until every zero-delay timer posted before, and those
// they post in turn, have run: the frames a lifecycle change waits for.
void settleFrames()
{
    int left = 4;
    bool done = false;
    std::function<void()> step = [&] {
        if (--left == 0) {
            done = true;
            return;
        }
        QTimer::singleShot(0, step);
    };
    QTimer::singleShot(0, step);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
}

class LifecycleTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        appState.isInit = true;
        lookup.answer.data.reset();
        detection = std::make_unique<app::DetectionState>(
            app.clock, [this]() -> const model::AppState & { return appState; }, lookup.function());
        AppStateManager::Steps steps;
        steps.savePreferences = [this] {
            ++saves;
            return app.controller->savePreferences();
        };
        steps.flushLog = [this]() -> QCoro::Task<void> {
            ++flushes;
            co_return;
        };
        manager = new AppStateManager(*app.controller, shell->render(), *detection, *layout, host, steps);
        // A check has run and found nothing: a retry would start one. The
        // set-up's own triggers (the check counter, heard a turn later) run out first.
        detection->startCheck();
        for (int round = 0; round < 2; ++round) {
            app.clock.advance(2s);
            settleFrames();
        }
        ASSERT_EQ(detection->state(), (viewstate::NetworkDetectionState {false, std::nullopt}));
        ASSERT_FALSE(detection->checkPending());
        runTime().delayDataSourceProvider().setDelays(
            {model::Delay {QStringLiteral("P"), QStringLiteral("http://test"), 120}});
        ASSERT_FALSE(delayTableEmpty());
    }

    bool delayTableEmpty() { return runTime().delayDataSourceProvider().value().isEmpty(); }

    model::AppState appState;
    FakeIpLookup lookup {app.clock, 0ms};
    std::unique_ptr<app::DetectionState> detection;
    int saves = 0;
    int flushes = 0;
    QWidget host;
    AppStateManager *manager = nullptr;
};

TEST_F(LifecycleTest, TwoBackgroundEventsSaveOnceAndFlushTwice)
{
    manager->handleLifecycle(Lifecycle::hidden);
    manager->handleLifecycle(Lifecycle::paused);
    settleFrames();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(flushes, 2);
    EXPECT_TRUE(manager->inBackground());
    EXPECT_TRUE(app.logged(QStringLiteral("AppLifecycleState.hidden")));
    EXPECT_TRUE(app.logged(QStringLiteral("AppLifecycleState.paused")));
}

TEST_F(LifecycleTest, ResumedFromTheBackgroundClearsTheDelaysAfterTheFrameThenRetriesTheIpCheck)
{
    kit::Render &render = shell->render();
    render.pause();
    app.clock.advance(kit::Render::pauseDelay);
    manager->handleLifecycle(Lifecycle::hidden);
    manager->handleLifecycle(Lifecycle::resumed);
    EXPECT_FALSE(render.isPaused());
    EXPECT_FALSE(delayTableEmpty()) << "cleared before the frame ended";
    settleFrames();
    EXPECT_TRUE(delayTableEmpty());
    EXPECT_TRUE(detection->checkPending());
}

TEST_F(LifecycleTest, APauseBeforeTheFrameEndsDropsTheRestOfTheResume)
{
    manager->handleLifecycle(Lifecycle::hidden);
    manager->handleLifecycle(Lifecycle::resumed);
    manager->handleLifecycle(Lifecycle::paused);
    settleFrames();
    EXPECT_FALSE(delayTableEmpty());
    EXPECT_FALSE(detection->checkPending());
}

TEST_F(LifecycleTest, ResumedWithoutBackgroundKeepsTheDelaysAndRetriesTheIpCheck)
{
    manager->handleLifecycle(Lifecycle::inactive);
    manager->handleLifecycle(Lifecycle::resumed);
    settleFrames();
    EXPECT_FALSE(delayTableEmpty());
    EXPECT_TRUE(detection->checkPending());
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(flushes, 0);
}

TEST_F(LifecycleTest, TheWindowsOwnEventsBecomeLifecycleStates)
{
    QWidget window;
    auto *watching = new AppStateManager(*app.controller, shell->render(), *detection, *layout, window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(watching->lifecycle(), Lifecycle::resumed);
    window.hide();
    EXPECT_EQ(watching->lifecycle(), Lifecycle::hidden);
    EXPECT_TRUE(watching->inBackground());
}

TEST_F(ShellTest, AVpnChangeLeavesTheCoresConnectionsButRefreshesTheAddressAndTheIpCheck)
{
    platform::ConnectivityMonitor monitor(app.clock, false);
    ConnectivityManager manager(monitor, ConnectivityManager::controllerCallback(*app.controller), nullptr);
    auto &debouncer = app.state->debouncer();
    auto &localIp = runTime().localIpProvider();
    struct Row {
        const char *name;
        QList<platform::ConnectionKind> kinds;
        bool resetsConnections;
    };
    const Row rows[] = {
        {"a VPN among the links", {platform::ConnectionKind::ethernet, platform::ConnectionKind::vpn}, false},
        {"no VPN", {platform::ConnectionKind::wifi}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        localIp.set(QStringLiteral("192.0.2.1"));
        const qint64 checks = runTime().checkIpNumProvider().value();
        emit monitor.changed(row.kinds);
        EXPECT_EQ(debouncer.isPending(model::FunctionTag::connectivityChanged), row.resetsConnections);
        EXPECT_EQ(localIp.value(), std::nullopt);
        EXPECT_TRUE(debouncer.isPending(model::FunctionTag::addCheckIpNum));
        app.clock.advance(2s);
        EXPECT_NE(localIp.value(), std::optional<QString>(QStringLiteral("192.0.2.1")));
        EXPECT_EQ(runTime().checkIpNumProvider().value(), checks + 1);
        EXPECT_FALSE(debouncer.isPending(model::FunctionTag::connectivityChanged));
    }
}

class OfflineShellTest : public ShellTest {
protected:
    OfflineShellTest() { offlineStart = true; }
};

// The client starts with the panel out of reach after a session kept with auto-login: the
// cached configuration carries the start, the dashboard opens on the cached nodes with its
// offline notice, and the proxy the user connects at start runs.
TEST_F(OfflineShellTest, TheDashboardOpensOnTheCachedNodesWithTheOfflineNoticeAndTheProxyRuns)
{
    const QList<model::Profile> cached = profiles();
    ASSERT_EQ(cached.size(), 1) << "the subscription's nodes were imported at the sign-in";

    dashboard::DashboardView *view = nullptr;
    ASSERT_TRUE(until(
        [&] {
            view = shell->window().findChild<dashboard::DashboardView *>();
            return view != nullptr && view->isVisible() && view->offlineBanner()->isVisible();
        },
        100));
    EXPECT_TRUE(config->state().offlineMode);
    EXPECT_TRUE(user->state().isLoggedIn);
    EXPECT_EQ(currentPage(), model::PageLabel::dashboard);
    EXPECT_EQ(profiles(), cached) << "the cached nodes stay";
    EXPECT_EQ(currentProfileId(), cached.front().id);

    ASSERT_TRUE(
        until([&] { return app.state->isStart() && runTime().runTimeProvider().value().has_value(); }, 100))
        << "the proxy never started";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(mixedPort));
    EXPECT_TRUE(socket.waitForConnected(3000)) << "nothing listens on the proxy's port";
    EXPECT_FALSE(runTime().groupsProvider().value().isEmpty()) << "the cached nodes reached the core";

    for (const auto mode : {model::ThemeMode::light, model::ThemeMode::dark}) {
        editTheme([&](model::ThemeProps &theme) { theme.themeMode = mode; });
        ASSERT_TRUE(
            until([&] { return shell->themeScope().theme().dark() == (mode == model::ThemeMode::dark); }));
        vantrel::test::saveWidgetShot(shell->window(),
            QStringLiteral("shell-offline-start-") + (mode == model::ThemeMode::dark ? u"dark" : u"light"));
    }
}

} // namespace
} // namespace vantrel::ui::shell::test
