// Crash recovery and event feeding of the core manager, on virtual time; the end-to-end case
// kills a real stand-in.
#include "CoreLinkFixture.h"

#include "corelink/CoreManager.h"

#include <chrono>
#include <functional>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::corelink;
using namespace vantrel::corelink::test;
using model::CoreStatus;

namespace {

class FakeHost final : public CoreManagerHost {
public:
    CoreStatus coreStatus() const override { return status; }
    void setCoreStatus(CoreStatus value) override
    {
        status = value;
        if (manager) {
            manager->onCoreStatusChanged(value);
        }
    }
    bool isStart() const override { return started; }
    bool isForeground() const override { return foreground; }
    void showNotice(const QString &text) override { notices << text; }
    void addLog(const model::Log &log) override { logs << log.payload; }
    void setDelay(const model::Delay &delay) override { delays << delay.name; }
    void addRequest(const model::TrackerInfo &request) override { requests << request.id; }
    void setProvider(const model::ExternalProvider &provider) override { providers << provider.name; }
    void updateGroups() override { ++groupReloads; }
    QCoro::Task<void> cleanupRuntimeAfterCoreDisconnected() override
    {
        ++cleanups;
        auto cleaning = cleanup();
        co_await cleaning;
    }
    QCoro::Task<void> restartCore(bool restoreStart) override
    {
        restarts << restoreStart;
        auto restarting = restart(restoreStart);
        co_await restarting;
    }

    CoreManager *manager = nullptr;
    CoreStatus status = CoreStatus::connected;
    bool started = true;
    bool foreground = true;
    QStringList notices, logs, delays, requests, providers;
    int groupReloads = 0;
    int cleanups = 0;
    QList<bool> restarts;
    std::function<QCoro::Task<void>(bool)> restart = [](bool) -> QCoro::Task<void> {
        throw std::runtime_error("core would not start");
        co_return;
    };
    // What else happens while the run is cleaned up after a loss.
    std::function<QCoro::Task<void>()> cleanup = []() -> QCoro::Task<void> { co_return; };
};

// Plays the core's owner: the end of the current link is a loss, which the manager hears of.
class LossWatch final : public CoreEventListener {
public:
    LossWatch(CoreController &controller, CoreManager &manager)
        : m_controller(controller)
        , m_manager(manager)
    {
    }
    void onLog(const model::Log &) override { }
    void onDelay(const model::Delay &) override { }
    void onRequest(const model::TrackerInfo &) override { }
    void onLoaded(const QString &) override { }
    void onCrash(const QString &message) override
    {
        if (m_controller.isCompleted()) {
            m_manager.onCoreLost(message, false);
        }
    }

private:
    CoreController &m_controller;
    CoreManager &m_manager;
};

// The manager over a link without a core: shutdown and provider requests end at once or by
// virtual time.
struct ManagerHarness {
    ManagerHarness()
    {
        host.manager = &manager;
        link.events.addListener(&watch);
    }
    ~ManagerHarness() { link.events.removeListener(&watch); }

    LinkHarness link;
    FakeHost host;
    async::Debouncer<model::FunctionTag> debouncer {link.clock};
    CoreManager manager {
        CoreManagerOptions {link.clock, link.print, link.events, *link.controller, host, debouncer}};
    LossWatch watch {*link.controller, manager};

    // The core's owner reports the core lost.
    bool crash(const QString &message = QStringLiteral("socket done"), bool told = false)
    {
        return manager.onCoreLost(message, told);
    }
    QStringList reconnectLines() const
    {
        QStringList lines;
        for (QString line : link.logs) {
            line.remove(QStringLiteral("[APP] "));
            if (line.startsWith(QStringLiteral("Core crash detected"))
                || line.startsWith(QStringLiteral("Auto reconnect"))) {
                lines << line;
            }
        }
        return lines;
    }
};

TEST(CoreManager, ThreeFailedTriesTwoFourAndSixSecondsApartThenItStops)
{
    ManagerHarness h;
    EXPECT_TRUE(h.crash()) << "a new core is coming";
    EXPECT_EQ(h.host.status, CoreStatus::disconnected);
    EXPECT_EQ(h.host.cleanups, 1);
    EXPECT_EQ(h.link.helper.stops, 1) << "the link was shut down";
    EXPECT_EQ(h.host.notices, QStringList {QStringLiteral("socket done")});

    h.link.clock.advance(1999ms);
    EXPECT_TRUE(h.host.restarts.isEmpty());
    h.link.clock.advance(1ms);
    EXPECT_EQ(h.host.restarts.size(), 1);
    h.link.clock.advance(3999ms);
    EXPECT_EQ(h.host.restarts.size(), 1);
    h.link.clock.advance(1ms);
    EXPECT_EQ(h.host.restarts.size(), 2);
    h.link.clock.advance(6s);
    EXPECT_EQ(h.host.restarts, (QList<bool> {true, true, true}));
    h.link.clock.advance(1min);
    EXPECT_EQ(h.host.restarts.size(), 3);
    EXPECT_EQ(h.reconnectLines(),
        (QStringList {QStringLiteral("Core crash detected: socket done, auto reconnect 1/3 in 2s"),
            QStringLiteral("Auto reconnect core failed: core would not start"),
            QStringLiteral("Core crash detected: socket done, auto reconnect 2/3 in 4s"),
            QStringLiteral("Auto reconnect core failed: core would not start"),
            QStringLiteral("Core crash detected: socket done, auto reconnect 3/3 in 6s"),
            QStringLiteral("Auto reconnect core failed: core would not start"),
            QStringLiteral("Auto reconnect core stopped after 3 attempts")}));

    // A manual start, then a crash within 60 s of connecting: handled, but no try.
    h.host.setCoreStatus(CoreStatus::connected);
    h.link.clock.advance(59s);
    EXPECT_FALSE(h.crash()) << "the tries are spent: what needs a core must not wait for one";
    EXPECT_EQ(h.host.status, CoreStatus::disconnected);
    EXPECT_EQ(h.host.cleanups, 2);
    h.link.clock.advance(1min);
    EXPECT_EQ(h.host.restarts.size(), 3);

    // Sixty seconds of connection give three new tries.
    h.host.setCoreStatus(CoreStatus::connected);
    h.link.clock.advance(60s);
    EXPECT_EQ(h.manager.reconnectAttempts(), 0);
    h.crash();
    h.link.clock.advance(2s);
    EXPECT_EQ(h.host.restarts.size(), 4);
    h.link.clock.advance(1min);
}

TEST(CoreManager, CrashesThatNeedNoReconnect)
{
    ManagerHarness h;
    // A loss the user heard of already (a start that failed), or one in the background, is not
    // shown again; each is handled all the same.
    h.host.restart = [](bool) -> QCoro::Task<void> { co_return; };
    EXPECT_TRUE(h.crash(QStringLiteral("told"), true));
    h.host.foreground = false;
    h.link.clock.advance(2s);
    EXPECT_EQ(h.host.restarts.size(), 1);
    h.host.setCoreStatus(CoreStatus::connected);
    h.link.clock.advance(60s);
    EXPECT_TRUE(h.crash(QStringLiteral("unseen")));
    EXPECT_TRUE(h.host.notices.isEmpty());
    EXPECT_EQ(h.host.cleanups, 2);
    h.host.foreground = true;
    h.link.clock.advance(2s);
    h.host.setCoreStatus(CoreStatus::connected);
    h.link.clock.advance(60s);
    h.host.restarts.clear();

    // A try whose wait ends while the user already restarted the core does nothing.
    h.crash();
    EXPECT_EQ(h.manager.reconnectAttempts(), 1);
    h.host.status = CoreStatus::connecting;
    h.link.clock.advance(2s);
    EXPECT_TRUE(h.host.restarts.isEmpty());
    EXPECT_FALSE(h.manager.reconnecting());
    EXPECT_EQ(h.manager.reconnectAttempts(), 1);

    // Removed from the tree: a pending try wakes up and ends.
    h.host.status = CoreStatus::connected;
    h.manager.onCoreStatusChanged(CoreStatus::connected);
    h.link.clock.advance(60s);
    h.crash();
    h.manager.dispose();
    h.link.clock.advance(1min);
    EXPECT_TRUE(h.host.restarts.isEmpty());
    EXPECT_FALSE(h.manager.reconnecting());
}

TEST(CoreManager, EventsReachTheStateAndBurstsReloadTheGroupsOnce)
{
    ManagerHarness h;
    h.manager.onLog(model::Log {model::LogLevel::info, QStringLiteral("fine"), {}});
    h.manager.onLog(model::Log {model::LogLevel::error, QStringLiteral("broken"), {}});
    h.manager.onLog(model::Log {model::LogLevel::error, QString(), {}});
    EXPECT_EQ(h.host.logs, (QStringList {QStringLiteral("fine"), QStringLiteral("broken"), QString()}));
    EXPECT_EQ(h.host.notices, QStringList {QStringLiteral("broken")});

    for (const char *name : {"A", "B", "C"}) {
        h.manager.onDelay(model::Delay {QString::fromLatin1(name), QStringLiteral("http://probe.test/"), 12});
        h.link.clock.advance(1s);
    }
    EXPECT_EQ(h.host.delays.size(), 3);
    EXPECT_EQ(h.host.groupReloads, 0);
    h.link.clock.advance(4s);
    EXPECT_EQ(h.host.groupReloads, 1);

    // No core describes the provider: nothing changes, but the groups are still reloaded.
    h.manager.onLoaded(QStringLiteral("ads"));
    h.link.clock.advance(10s);
    EXPECT_TRUE(h.host.providers.isEmpty());
    h.link.clock.advance(5s);
    EXPECT_EQ(h.host.groupReloads, 2);
}

TEST(CoreManager, KilledStandInIsReconnectedOnSchedule)
{
    ManagerHarness h;
    h.link.helper.running = true;
    h.link.helper.acceptStart = true;
    h.link.helper.program = standinCorePath();
    h.host.restart = [&h](bool) -> QCoro::Task<void> {
        h.host.setCoreStatus(CoreStatus::connecting);
        auto preload = h.link.controller->preload();
        co_await preload;
        h.host.setCoreStatus(CoreStatus::connected);
    };
    auto preload = h.link.controller->preload();
    ASSERT_EQ(h.link.wait(preload), QString());
    h.host.setCoreStatus(CoreStatus::connected);
    h.host.started = false;

    h.link.helper.core->kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.host.status == CoreStatus::disconnected; }, 10000));
    EXPECT_EQ(h.host.notices, QStringList {QStringLiteral("socket done")});
    EXPECT_FALSE(h.link.controller->isCompleted()) << "the dead link was shut down";
    h.link.clock.advance(2s);
    EXPECT_EQ(h.host.restarts, QList<bool> {false});
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.host.status == CoreStatus::connected; }, 10000));
    auto isInit = h.link.controller->isInit();
    EXPECT_FALSE(h.link.wait(isInit));
    EXPECT_EQ(h.host.notices.size(), 1) << "exactly one crash";
    EXPECT_FALSE(h.manager.reconnecting());
}

// The clean-up after a loss takes its time (it clears the system proxy); a start that brings a
// new core meanwhile keeps it: the manager shuts down nothing and tries no reconnect of its own.
TEST(CoreManager, ACoreThatAStartBroughtDuringTheCleanUpIsSpared)
{
    ManagerHarness h;
    h.link.helper.running = true;
    h.link.helper.acceptStart = true;
    h.link.helper.program = standinCorePath();
    auto preload = h.link.controller->preload();
    ASSERT_EQ(h.link.wait(preload), QString());
    h.host.setCoreStatus(CoreStatus::connected);
    bool brought = false;
    h.host.cleanup = [&h, &brought]() -> QCoro::Task<void> {
        // The user's start, as the controller connects a core.
        h.host.setCoreStatus(CoreStatus::connecting);
        auto again = h.link.controller->preload();
        brought = (co_await again).isEmpty();
        h.host.setCoreStatus(CoreStatus::connected);
    };

    h.link.helper.core->kill();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return h.host.cleanups == 1 && h.host.status == CoreStatus::connected; }, 10000));
    ASSERT_TRUE(brought);
    QTest::qWait(200);
    h.link.clock.advance(10s);
    EXPECT_TRUE(h.link.controller->isCompleted()) << "the new core was shut down";
    EXPECT_TRUE(h.host.restarts.isEmpty());
    EXPECT_EQ(h.manager.reconnectAttempts(), 0);
}

} // namespace
