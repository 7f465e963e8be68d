// Start-up, start and stop of the proxy, crash recovery and TUN authorisation against the
// stand-in core.
#include "AppRunFixture.h"

#include "../platform_http/FakeHttpServer.h"
#include "app/CoreOwner.h"

#include "corelink/CoreManager.h"
#include "i18n/AppLocalizations.h"
#include "i18n/Localization.h"
#include "platform/http/HttpClient.h"
#include "platform/system/HelperService.h"
#include "platform/system/SystemProxyController.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>

#include <csignal>
#include <memory>
#include <optional>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;
using model::CoreStatus;

namespace {

void setAutoRun(AppHarness &h, bool on)
{
    h.global->root().configStates().appSettingProvider().updateState([on](model::AppSettingProps settings) {
        settings.autoRun = on;
        return settings;
    });
}

TEST(RunState, InitWithAutoRunRunsTheProxyAndStopClearsTheRun)
{
    int fallbackReactivated = 0;
    PanelLink panel;
    panel.reactivateFallbackProxyIfNeeded = [&]() -> QCoro::Task<void> {
        ++fallbackReactivated;
        co_return;
    };
    AppHarness h(panel);
    h.addProfile();
    setAutoRun(h, true);

    auto init = h.controller->init();
    h.drive(init);
    EXPECT_TRUE(h.run().initProvider().value());
    EXPECT_EQ(h.run().coreStatusProvider().value(), CoreStatus::connected);
    ASSERT_TRUE(h.global->isStart());
    EXPECT_TRUE(h.global->lastSetupState().has_value()) << "the profile was applied";
    EXPECT_TRUE(h.mixedPortOpen());
    EXPECT_TRUE(h.notices.isEmpty()) << h.notices.join(u'\n').toStdString();

    // One pass of the update tasks each second: run time, then a traffic sample.
    QList<qint64> runTimes;
    for (int samples = 1; samples <= 3; ++samples) {
        ASSERT_TRUE(
            h.driveUntil([&] { return h.run().trafficsProvider().ref()->size() >= std::size_t(samples); }));
        runTimes << h.run().runTimeProvider().value().value_or(-1);
    }
    EXPECT_GE(runTimes[0], 0);
    for (int i = 1; i < runTimes.size(); ++i) {
        EXPECT_GE(runTimes[i] - runTimes[i - 1], 1000) << i;
        EXPECT_LT(runTimes[i] - runTimes[i - 1], 1200) << i;
    }

    auto stop = h.controller->updateStatus(false);
    h.drive(stop);
    EXPECT_FALSE(h.global->isStart());
    EXPECT_FALSE(h.global->updateTasksRunning());
    EXPECT_FALSE(h.run().runTimeProvider().value().has_value());
    EXPECT_EQ(h.run().trafficsProvider().ref()->size(), 0u);
    EXPECT_EQ(h.run().totalTrafficProvider().value(), model::Traffic {});
    EXPECT_FALSE(h.mixedPortOpen()) << "the listeners were closed";
    EXPECT_EQ(fallbackReactivated, 1);
}

TEST(RunState, WithoutAConnectableCoreStartUpEndsInitialisedAndAStartLeavesTheProxyStopped)
{
    for (const bool autoRunAtStartUp : {true, false}) {
        SCOPED_TRACE(autoRunAtStartUp ? "start-up with auto-run" : "start button");
        AppHarness h;
        h.addProfile();
        setAutoRun(h, true);
        ASSERT_TRUE(QFile::remove(h.corePath));

        auto run = autoRunAtStartUp ? h.controller->init() : h.controller->updateStatus(true);
        h.drive(run);
        EXPECT_EQ(h.run().initProvider().value(), autoRunAtStartUp);
        EXPECT_FALSE(h.global->startTime().has_value());
        EXPECT_FALSE(h.global->updateTasksRunning());
        EXPECT_FALSE(h.run().runTimeProvider().value().has_value());
        EXPECT_EQ(h.run().coreStatusProvider().value(), CoreStatus::disconnected);
        EXPECT_FALSE(h.global->coreOwner().restarting());
        EXPECT_TRUE(h.logged(QStringLiteral("Connect core failed: coreNotStarted")));
        ASSERT_EQ(h.notices.size(), 1) << "shown once";
        EXPECT_TRUE(h.notices[0].startsWith(QStringLiteral("The core could not be started")));
    }
}

TEST(RunState, AutoRunIntoATakenMixedPortEndsInitialisedStoppedAndTold)
{
    AppHarness h;
    h.addProfile();
    setAutoRun(h, true);
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, static_cast<quint16>(h.mixedPort)));

    auto init = h.controller->init();
    h.drive(init);
    ASSERT_TRUE(init.isReady());
    EXPECT_TRUE(h.run().initProvider().value());
    EXPECT_EQ(h.run().coreStatusProvider().value(), CoreStatus::connected);
    EXPECT_FALSE(h.global->startTime().has_value());
    EXPECT_FALSE(h.global->updateTasksRunning());
    EXPECT_FALSE(h.run().runTimeProvider().value().has_value());
    EXPECT_TRUE(h.notices.contains(i18n::appLocalizations().portConflictTip()))
        << h.notices.join(u'\n').toStdString();
}

TEST(RunState, RestartBringsANewCoreAndRunsAgainOnlyWhenItRan)
{
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        AppHarness h;
        h.addProfile();
        setAutoRun(h, running);
        auto init = h.controller->init();
        h.drive(init);
        ASSERT_EQ(h.global->isStart(), running);
        const qint64 before = h.coreChildPid();
        const qint64 epoch = h.controller->delayEpoch();

        auto restart = h.controller->restartCore();
        h.drive(restart);
        EXPECT_FALSE(h.global->coreOwner().restarting());
        EXPECT_EQ(h.run().coreStatusProvider().value(), CoreStatus::connected);
        EXPECT_NE(h.coreChildPid(), before);
        EXPECT_EQ(h.controller->delayEpoch(), epoch + 1) << "delays of the old core are stale";
        EXPECT_EQ(h.global->isStart(), running);
        EXPECT_EQ(h.mixedPortOpen(), running);
        if (running) {
            // The last task list runs on: the traffic history keeps growing.
            const auto samples = h.run().trafficsProvider().ref()->size();
            EXPECT_TRUE(
                h.driveUntil([&] { return h.run().trafficsProvider().ref()->size() > samples + 1; }, 5s));
        }
    }
}

// An apply asked for while the core is being brought up (the panel's session restore asks for one
// at an offline start, before the start-up has initialised the core) reaches the core only after
// its initialisation: a core that is not initialised refuses the configuration.
TEST(RunState, AnApplyAskedForDuringTheCoreStartWaitsForItsInitialisation)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restart of a running core" : "first start");
        int applies = 0;
        PanelLink panel;
        panel.refreshApiRouteForProxy = [&](QString) -> QCoro::Task<void> {
            ++applies;
            co_return;
        };
        AppHarness h(panel);
        h.addProfile();
        if (restart) {
            auto init = h.controller->init();
            h.drive(init);
            ASSERT_EQ(applies, 1);
        }
        const int before = applies;

        h.controller->applyProfileDebounce(true);
        auto bringUp = restart ? h.controller->restartCore() : h.controller->init();
        // The apply falls due while the core process is still starting.
        h.clock.advance(700ms);
        h.drive(bringUp);
        // The start-up's own apply and the one asked for.
        ASSERT_TRUE(h.driveUntil([&] { return applies == before + 2; }));

        EXPECT_EQ(h.run().coreStatusProvider().value(), CoreStatus::connected);
        EXPECT_TRUE(h.global->lastSetupState().has_value());
        EXPECT_FALSE(h.run().groupsProvider().value().isEmpty());
        EXPECT_TRUE(h.notices.isEmpty()) << h.notices.join(u'\n').toStdString();
        EXPECT_FALSE(h.logged(QStringLiteral("not initialised")));
    }
}

// The core manager wired to the controller as the program wires them.
struct RecoveryHarness : AppHarness {
    RecoveryHarness() { host.attach(&manager); }
    ~RecoveryHarness() { manager.dispose(); }

    QStringList reconnectLines() const
    {
        QStringList lines;
        for (QString line : logs) {
            line.remove(QStringLiteral("[APP] "));
            if (line.startsWith(QStringLiteral("Core crash detected"))
                || line.startsWith(QStringLiteral("Auto reconnect"))) {
                lines << line;
            }
        }
        return lines;
    }
    bool runningAgain()
    {
        return run().coreStatusProvider().value() == CoreStatus::connected && global->isStart()
            && run().runTimeProvider().value().has_value();
    }

    AppCoreManagerHost host {*controller};
    corelink::CoreManager manager {corelink::CoreManagerOptions {
        clock, services->print(), global->coreEvents(), global->coreController(), host, global->debouncer()}};
};

TEST(RunState, KilledCoreComesBackRunningAndAMissingCoreStopsAfterThreeTries)
{
    RecoveryHarness h;
    h.addProfile();
    setAutoRun(h, true);
    auto init = h.controller->init();
    h.drive(init);
    ASSERT_TRUE(h.global->isStart());

    const qint64 first = h.coreChildPid();
    ASSERT_GT(first, 0);
    ::kill(static_cast<pid_t>(first), SIGKILL);
    ASSERT_TRUE(
        h.driveUntil([&] { return h.run().coreStatusProvider().value() == CoreStatus::disconnected; }));
    EXPECT_FALSE(h.run().runTimeProvider().value().has_value()) << "the lost run was cleaned up";
    ASSERT_TRUE(h.driveUntil([&] { return h.runningAgain(); }));
    EXPECT_EQ(h.reconnectLines(),
        QStringList {QStringLiteral("Core crash detected: socket done, auto reconnect 1/3 in 2s")});
    EXPECT_EQ(h.notices, QStringList {QStringLiteral("socket done")});
    EXPECT_NE(h.coreChildPid(), first);
    EXPECT_TRUE(h.mixedPortOpen()) << "the proxy runs again";

    // A minute after the good connection the count starts over.
    h.clock.advance(61s);
    h.logs.clear();
    const qint64 second = h.coreChildPid();
    ASSERT_GT(second, 0);
    ASSERT_TRUE(QFile::remove(h.corePath));
    ::kill(static_cast<pid_t>(second), SIGKILL);
    ASSERT_TRUE(h.driveUntil(
        [&] { return h.logged(QStringLiteral("Auto reconnect core stopped after 3 attempts")); }, 60s));
    const QStringList lines = h.reconnectLines();
    EXPECT_EQ(lines.filter(QStringLiteral("Core crash detected")),
        (QStringList {QStringLiteral("Core crash detected: socket done, auto reconnect 1/3 in 2s"),
            QStringLiteral("Core crash detected: socket done, auto reconnect 2/3 in 4s"),
            QStringLiteral("Core crash detected: socket done, auto reconnect 3/3 in 6s")}));
    EXPECT_EQ(lines.last(), QStringLiteral("Auto reconnect core stopped after 3 attempts"));
    EXPECT_EQ(h.run().coreStatusProvider().value(), CoreStatus::disconnected);
    EXPECT_FALSE(h.global->isStart());
    EXPECT_FALSE(h.global->coreOwner().restarting());
}

// A system proxy setting that takes its time to clear, as a slow desktop does.
class SlowProxyChannel final : public platform::system::ProxyChannel {
public:
    explicit SlowProxyChannel(async::Clock &clock)
        : m_clock(clock)
    {
    }
    int stops = 0;
    int stopsDone = 0;
    QCoro::Task<std::optional<bool>> startProxy(int, QStringList) override { co_return true; }
    QCoro::Task<std::optional<bool>> stopProxy() override
    {
        ++stops;
        co_await m_clock.sleep(2s);
        ++stopsDone;
        co_return true;
    }
    QCoro::Task<std::optional<bool>> isProxyApplied(int) override { co_return std::nullopt; }

private:
    async::Clock &m_clock;
};

TEST(RunState, CoreManagerGoneWhileALostRunIsCleanedUpTouchesNothing)
{
    AppHarness h;
    SlowProxyChannel channel(h.clock);
    platform::system::SystemProxyController systemProxy(h.clock, channel);
    RunFacilities facilities;
    facilities.systemProxy = &systemProxy;
    h.controller->setRunFacilities(facilities);
    AppCoreManagerHost host(*h.controller);
    auto manager
        = std::make_unique<corelink::CoreManager>(corelink::CoreManagerOptions {h.clock, h.services->print(),
            h.global->coreEvents(), h.global->coreController(), host, h.global->debouncer()});
    host.attach(manager.get());
    h.addProfile();
    setAutoRun(h, true);
    auto init = h.controller->init();
    h.drive(init);
    ASSERT_TRUE(h.global->isStart());

    ::kill(static_cast<pid_t>(h.coreChildPid()), SIGKILL);
    // The clean-up now waits for the system proxy, at most half a second of virtual time.
    ASSERT_TRUE(h.driveUntil([&] { return channel.stops == 1; }));
    host.attach(nullptr);
    manager.reset();
    // Past the clean-up's limit, where the crash handling goes on, and past the slow clear.
    ASSERT_TRUE(h.driveUntil([&] { return channel.stopsDone == 1; }));
    EXPECT_EQ(h.run().coreStatusProvider().value(), CoreStatus::disconnected);
    EXPECT_FALSE(h.global->isStart());
}

TEST(RunState, StateTornDownWhileAStopWaitsForTheCoreEndsThatStopCleanly)
{
    AppHarness h;
    h.addProfile();
    setAutoRun(h, true);
    auto init = h.controller->init();
    h.drive(init);
    ASSERT_TRUE(h.global->updateTasksRunning());

    // The stop's request to the core is on its way; nothing answers it before the state goes,
    // and the end of the link resumes the stop inside the teardown.
    h.controller.reset();
    auto stopping = h.global->coreOwner().wantRunning(false);
    ASSERT_FALSE(stopping.isReady());
    h.global.reset();
    EXPECT_TRUE(stopping.isReady());
}

// A start with TUN asked, the helper reached at `endpoint` and its installer unable to register
// it. The fixture owns the helper service: the controller keeps it by its address while the test
// runs.
class RunStateWithTun : public ::testing::Test {
protected:
    void startWithTun(platform::system::HelperEndpoint endpoint)
    {
        requests.emplace(*http, std::move(endpoint));
        installer.emplace(*requests, h.data.filePath(QStringLiteral("no-such-helper")));
        helperService.emplace(h.clock, h.services->print(), *requests, *installer);
        RunFacilities facilities;
        facilities.helperService = &*helperService;
        h.controller->setRunFacilities(facilities);
        h.addProfile();
        setAutoRun(h, true);
        h.global->root().configStates().patchClashConfigProvider().updateState(
            [](model::ClashConfig config) -> std::optional<model::ClashConfig> {
                config.tun.enable = true;
                return config;
            });
        auto init = h.controller->init();
        h.drive(init);
    }

    static QUrl loopbackAt(quint16 port) { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)); }

    AppHarness h;
    std::unique_ptr<platform::http::HttpClient> http = platform::http::createRawHttpClient(h.clock);
    std::optional<platform::system::HelperRequests> requests;
    std::optional<platform::system::ProcessServiceInstaller> installer;
    std::optional<platform::system::HelperService> helperService;
};

TEST_F(RunStateWithTun, TheHelperAbsentAndItsInstallationFailingLeavesTunOff)
{
    startWithTun(platform::system::HelperEndpoint {loopbackAt(freePort()), QString(64, u'0'), h.corePath});
    EXPECT_FALSE(h.run().realTunEnableProvider().value());
    EXPECT_TRUE(h.global->isStart()) << "the proxy runs without TUN";
    EXPECT_TRUE(h.notices.contains(QStringLiteral("TUN: only effective in administrator mode")))
        << h.notices.join(u'\n').toStdString();
    EXPECT_TRUE(h.logged(QStringLiteral("registerService: runas failed")));
    QFile written(h.global->runtimeConfigPath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray yaml = written.readAll();
    const auto tun = yaml.indexOf("tun:");
    ASSERT_GE(tun, 0);
    EXPECT_TRUE(yaml.mid(tun, 200).contains("enable: false")) << yaml.mid(tun, 200).toStdString();
}

// A program of another account holds the helper's port: the user reads whose, not that TUN needs
// an administrator. Who holds the listener's end is the system's answer, given here as the system
// would give it for that account.
TEST_F(RunStateWithTun, AnotherAccountHoldingTheHelpersPortIsNamed)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost));
    platform::system::HelperEndpoint endpoint {
        loopbackAt(squatter.serverPort()), QString(64, u'0'), h.corePath};
    // The check may be asked until the fixture ends, after this body's locals are gone.
    const auto judged = std::make_shared<int>(0);
    endpoint.judge = [judged](quint16 port, quint16) {
        ++*judged;
        return std::optional(platform::system::PortRefusal {
            QStringLiteral("held by user 65534"), port, platform::system::PortRefusal::Holder::user, 65534});
    };
    startWithTun(std::move(endpoint));
    EXPECT_GT(*judged, 0);
    EXPECT_FALSE(h.run().realTunEnableProvider().value());
    EXPECT_TRUE(
        h.notices.contains(QStringLiteral("TUN is off: the helper's port %1 is held by a program of user "
                                          "65534, neither the system's nor your account's, so the "
                                          "helper was not asked.")
                               .arg(squatter.serverPort())))
        << h.notices.join(u'\n').toStdString();
}

// The helper's installer where the client lives in a folder its user can write: nothing may be
// registered from there.
class WritableFolderInstaller final : public platform::system::ServiceInstaller {
public:
    bool canHostService() const override { return false; }
    std::optional<platform::system::FolderFault> folderFault() const override { return fault; }
    QCoro::Task<platform::system::HelperServiceStatus> checkService() override
    {
        co_return platform::system::HelperServiceStatus::none;
    }
    QCoro::Task<bool> install(platform::system::HelperServiceStatus) override
    {
        ++installs;
        co_return false;
    }
    int installs = 0;
    // Why, where the installer can tell.
    std::optional<platform::system::FolderFault> fault;
};

TEST(RunState, TunFromAFolderTheUserCanWriteIsRefusedInTheUsersLanguage)
{
    // As the window's localisation scope loads the user's language.
    i18n::AppLocalizations::load(i18n::LocaleId::fromText(QStringLiteral("zh_CN")));
    const auto english = qScopeGuard([] { i18n::Localization::instance().reset(); });
    AppHarness h;
    auto http = platform::http::createRawHttpClient(h.clock);
    platform::system::HelperRequests requests(*http,
        platform::system::HelperEndpoint {
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(freePort())), QString(64, u'0'), h.corePath});
    WritableFolderInstaller installer;
    platform::system::HelperService helperService(h.clock, h.services->print(), requests, installer);
    RunFacilities facilities;
    facilities.helperService = &helperService;
    h.controller->setRunFacilities(facilities);
    h.addProfile();
    setAutoRun(h, true);
    auto init = h.controller->init();
    h.drive(init);
    ASSERT_TRUE(h.global->isStart());
    // As the program wires it: a change of the core's settings goes to the running core.
    h.controller->followConfigChanges();

    // The user switches TUN on.
    h.controller->updateTun();
    ASSERT_TRUE(h.driveUntil([&] { return !h.notices.isEmpty(); }));
    EXPECT_EQ(h.notices.join(u'\n').toStdString(),
        "虚拟网卡需要将客户端安装在 Program Files "
        "文件夹中：若客户端位于您的账户可写入的文件夹，任何替换了客户端的"
        "程序都会以服务权限运行。");
    EXPECT_EQ(installer.installs, 0);
    EXPECT_FALSE(h.run().realTunEnableProvider().value())
        << "the run state does not count TUN as running (system DNS and the next apply follow it)";
    EXPECT_TRUE(h.global->isStart()) << "the proxy runs on without TUN";

    // Where the installer tells the cause, the user reads it, with the place and whose it is.
    installer.fault = platform::system::FolderFault {platform::system::FolderFault::Cause::rights,
        QStringLiteral("D:\\Tools"), QStringLiteral("PC\\guest")};
    h.notices.clear();
    // Off, and on again once the switch-off has gone to the core.
    h.controller->updateTun();
    h.driveUntil([] { return false; }, 5s);
    h.controller->updateTun();
    ASSERT_TRUE(h.driveUntil([&] { return !h.notices.isEmpty(); }));
    EXPECT_EQ(h.notices.join(u'\n').toStdString(),
        "虚拟网卡需要客户端位于仅管理员可更改的位置：D:\\Tools 可被 PC\\guest 更改。");
    EXPECT_EQ(installer.installs, 0);
}

// A running helper service that carries the client's core, on a loopback port: it starts the
// core on "/start" as the real service does, until it is told to refuse.
class LoopbackHelper final {
public:
    explicit LoopbackHelper(AppHarness &h)
        : m_harness(h)
        , m_server(h.clock)
        , m_http(platform::http::createRawHttpClient(h.clock))
        , m_requests(
              *m_http, platform::system::HelperEndpoint {QUrl(m_server.url()), QString(64, u'0'), h.corePath})
        , m_installer(m_requests, h.data.filePath(QStringLiteral("no-such-helper")))
        , m_service(h.clock, h.services->print(), m_requests, m_installer)
        , m_client(m_service)
    {
        using vantrel::test::FakeAnswer;
        m_server.setHandler([this, &h](const QByteArray &head) {
            if (head.startsWith("GET /ping ")) {
                return up ? FakeAnswer::text(QByteArray(64, '0')) : FakeAnswer::text("starting", 503);
            }
            if (head.startsWith("POST /start ")) {
                ++starts;
                if (refuse) {
                    return FakeAnswer::text("the core on disk is not the one this service carries");
                }
                core.start(h.corePath, {QString::number(h.global->coreService().port())});
                return FakeAnswer::text({});
            }
            if (head.startsWith("POST /stop ")) {
                endCore();
                return FakeAnswer::text({});
            }
            return FakeAnswer::text("unknown", 404);
        });
        // The core link asks this service, and the controller authorises through it, as the
        // program wires both.
        h.helper.service = &m_client;
        RunFacilities facilities;
        facilities.helperService = &m_service;
        h.controller->setRunFacilities(facilities);
    }
    ~LoopbackHelper()
    {
        m_harness.helper.service = nullptr;
        m_harness.controller->setRunFacilities({});
        endCore();
    }

    void endCore()
    {
        if (core.state() != QProcess::NotRunning) {
            core.kill();
            core.waitForFinished();
        }
    }

    QProcess core;
    int starts = 0;
    bool refuse = false;
    // Not yet up: it answers, but not as the service the client expects.
    bool up = true;

private:
    AppHarness &m_harness;
    vantrel::test::FakeHttpServer m_server;
    std::unique_ptr<platform::http::HttpClient> m_http;
    platform::system::HelperRequests m_requests;
    platform::system::ProcessServiceInstaller m_installer;
    platform::system::HelperService m_service;
    corelink::HelperClientFor<platform::system::HelperService> m_client;
};

// Auto-run with one profile, as the user left it; TUN on too when asked.
void startTheProxy(AppHarness &h, bool tun = false)
{
    h.addProfile();
    setAutoRun(h, true);
    h.global->root().configStates().patchClashConfigProvider().updateState(
        [tun](model::ClashConfig config) -> std::optional<model::ClashConfig> {
            config.tun.enable = tun;
            return config;
        });
    auto init = h.controller->init();
    h.drive(init);
    ASSERT_TRUE(h.global->isStart());
}

bool runtimeTunOff(AppHarness &h)
{
    QFile written(h.global->runtimeConfigPath());
    if (!written.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray yaml = written.readAll();
    const auto tun = yaml.indexOf("tun:");
    return tun >= 0 && yaml.mid(tun, 200).contains("enable: false");
}

const QString kTunNeedsAdmin = QStringLiteral("TUN: only effective in administrator mode");

TEST(RunState, TunSwitchedOnWhileTheHelperRefusesItsCoreStaysOffAndAsksNoRestart)
{
    AppHarness h;
    LoopbackHelper helper(h);
    helper.refuse = true;
    ASSERT_NO_FATAL_FAILURE(startTheProxy(h));
    ASSERT_EQ(helper.starts, 1);
    const qint64 child = h.coreChildPid();
    ASSERT_GT(child, 0) << "the refused core runs as the client's own child";
    h.controller->followConfigChanges();

    // Each switch-on is refused once, told once, and restarts nothing; the switch-off between
    // them lets the second one ask again.
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        h.controller->updateTun();
        ASSERT_TRUE(h.driveUntil([&] { return h.notices.size() == round; }));
        EXPECT_EQ(h.notices.last(), kTunNeedsAdmin);
        EXPECT_FALSE(h.run().realTunEnableProvider().value())
            << "the run state does not count TUN as running (system DNS and the next apply follow it)";
        if (round == 1) {
            h.controller->updateTun();
            h.driveUntil([] { return false; }, 5s);
        }
    }
    EXPECT_EQ(helper.starts, 1);
    EXPECT_EQ(h.coreChildPid(), child);
    EXPECT_TRUE(h.logged(QStringLiteral("TUN is off: the helper service refused to start the core")));
    EXPECT_TRUE(h.global->isStart()) << "the proxy runs on without TUN";
    EXPECT_TRUE(h.mixedPortOpen());
}

TEST(RunState, TunOnUnderTheHelperGoesOffWhenTheHelperRefusesTheCoreBroughtBackAfterACrash)
{
    RecoveryHarness h;
    LoopbackHelper helper(h);
    ASSERT_NO_FATAL_FAILURE(startTheProxy(h, true));
    ASSERT_EQ(helper.starts, 1);
    // The only core is the service's (which runs in this process here).
    ASSERT_EQ(h.coreChildPid(), helper.core.processId()) << "the helper started the core";
    ASSERT_TRUE(h.run().realTunEnableProvider().value());
    ASSERT_TRUE(h.notices.isEmpty()) << h.notices.join(u'\n').toStdString();

    // The service no longer starts this core (its copy on disk changed, say) when the crash
    // recovery asks it for a new one.
    helper.refuse = true;
    helper.endCore();
    ASSERT_TRUE(h.driveUntil([&] { return helper.starts == 2 && h.runningAgain(); }));
    ASSERT_TRUE(h.driveUntil([&] { return h.notices.contains(kTunNeedsAdmin); }))
        << h.notices.join(u'\n').toStdString();
    EXPECT_EQ(helper.core.state(), QProcess::NotRunning);
    EXPECT_GT(h.coreChildPid(), 0) << "the core runs as the client's own child";
    EXPECT_FALSE(h.run().realTunEnableProvider().value())
        << "the run state does not count TUN as running (system DNS and the next apply follow it)";
    EXPECT_TRUE(runtimeTunOff(h));
    h.driveUntil([] { return false; }, 5s);
    EXPECT_EQ(helper.starts, 2) << "the refusal restarts nothing";
    EXPECT_TRUE(h.mixedPortOpen());
}

TEST(RunState, TunSwitchedOnAfterTheHelperCameUpHandsTheRunningCoreToIt)
{
    AppHarness h;
    LoopbackHelper helper(h);
    helper.up = false;
    ASSERT_NO_FATAL_FAILURE(startTheProxy(h));
    ASSERT_EQ(helper.starts, 0);
    ASSERT_GT(h.coreChildPid(), 0);
    h.controller->followConfigChanges();

    helper.up = true;
    h.controller->updateTun();
    ASSERT_TRUE(h.driveUntil([&] {
        return helper.starts == 1 && !h.global->coreOwner().restarting()
            && h.run().coreStatusProvider().value() == CoreStatus::connected && h.global->isStart();
    }));
    EXPECT_TRUE(h.run().realTunEnableProvider().value());
    EXPECT_EQ(h.coreChildPid(), helper.core.processId()) << "the core now runs under the helper";
    EXPECT_TRUE(h.notices.isEmpty()) << h.notices.join(u'\n').toStdString();
    EXPECT_TRUE(h.mixedPortOpen());
}

} // namespace
