// The core's life on the whole client as the program builds it, with the stand-in core: every
// restart goes through the core's owner, one core at a time, and a core lost while a restart
// brings it is brought back.
#include "../app_graph/GraphFixture.h"

#include "app/AppController.h"
#include "app/CoreOwner.h"
#include "corelink/CoreManager.h"
#include "corelink/CoreService.h"
#include "i18n/AppLocalizations.h"

#include <QTcpServer>

#include <csignal>
#include <set>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

// Whether the core's owner had set the core up by the time the core answered `request`.
template <typename T> QCoro::Task<bool> answeredAfterSetUp(CoreOwner &owner, QCoro::Task<T> request)
{
    co_await request;
    co_return owner.coreIsReady();
}

} // namespace

// The core chip's restart, and the new core killed as it starts (before it connects back) or
// just after it connected: the client ends with a core connected and the proxy running again.
TEST(CoreRestart, AKillDuringARestartEndsWithACoreConnected)
{
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "killed once connected" : "killed as it started");
        GraphFixture f;
        ASSERT_NO_FATAL_FAILURE(f.startRunning());
        const qint64 old = f.corePid();
        auto restarting = f.graph->controller().restartCore();
        ASSERT_TRUE(f.driveUntil(
            [&] {
                const qint64 pid = f.corePid();
                return pid > 0 && pid != old
                    && (!connected || f.coreStatus() == model::CoreStatus::connected);
            },
            30s));
        ASSERT_FALSE(restarting.isReady()) << "the restart had already set the core up";
        const qint64 killed = f.corePid();
        ::kill(static_cast<pid_t>(killed), SIGKILL);
        f.drive(restarting);

        ASSERT_TRUE(f.driveUntil(
            [&] {
                const qint64 pid = f.corePid();
                return pid > 0 && pid != killed && f.coreStatus() == model::CoreStatus::connected
                    && f.proxyShownRunning() && f.graph->globalState().coreOwner().idle();
            },
            60s))
            << "no core after the kill; notices: " << f.notices.join(u'|').toStdString();
        EXPECT_TRUE(f.mixedPortOpen());
        EXPECT_TRUE(f.graph->globalState().coreOwner().coreIsReady());
    }
}

// Two restarts asked together (the chip clicked twice, a reconnect meeting the chip's restart)
// start one core between them.
TEST(CoreRestart, TwoRestartsAskedTogetherStartOneCore)
{
    GraphFixture f;
    ASSERT_NO_FATAL_FAILURE(f.startRunning());
    const qint64 old = f.corePid();
    std::set<qint64> cores;
    auto first = f.graph->controller().restartCore();
    auto second = f.graph->controller().restartCore();
    ASSERT_TRUE(f.driveUntil(
        [&] {
            if (const qint64 pid = f.corePid(); pid > 0 && pid != old) {
                cores.insert(pid);
            }
            return first.isReady() && second.isReady();
        },
        30s));
    f.driveUntil([&] { return false; }, 2s);
    EXPECT_EQ(cores.size(), 1u);
    EXPECT_TRUE(f.proxyShownRunning());
    EXPECT_EQ(f.coreStatus(), model::CoreStatus::connected);
    EXPECT_TRUE(f.mixedPortOpen());
}

// The user's port is taken while the restart brings the new core: the wish to run drops and the
// user is told once; the next restart, with the port free, does not open it unasked.
TEST(CoreRestart, ARestartIntoATakenPortDropsTheWishAndTellsOnce)
{
    GraphFixture f;
    ASSERT_NO_FATAL_FAILURE(f.startRunning());
    CoreOwner &owner = f.graph->globalState().coreOwner();
    auto restarting = f.graph->controller().restartCore();
    QTcpServer taker;
    ASSERT_TRUE(f.driveUntil(
        [&] {
            return owner.restarting() && taker.listen(QHostAddress::Any, static_cast<quint16>(f.mixedPort));
        },
        30s));
    f.drive(restarting);
    f.driveUntil([&] { return false; }, 3s);
    EXPECT_FALSE(f.proxyShownRunning());
    EXPECT_FALSE(owner.runningWanted());
    EXPECT_EQ(f.notices.count(i18n::appLocalizations().portConflictTip()), 1)
        << f.notices.join(u'|').toStdString();

    taker.close();
    auto again = f.graph->controller().restartCore();
    f.drive(again);
    f.driveUntil([&] { return false; }, 3s);
    EXPECT_FALSE(f.proxyShownRunning());
    EXPECT_FALSE(f.mixedPortOpen()) << "the proxy came back without the user asking";
    EXPECT_EQ(f.notices.count(i18n::appLocalizations().portConflictTip()), 1);
}

// Requests of the client asked as the restart's new core connects, before the owner has set it up
// (a configuration read, a traffic poll, a provider read): each waits for the set-up and is
// answered by the set-up core; none reaches the core while it would refuse it.
TEST(CoreRestart, ARequestAskedBeforeTheNewCoreIsSetUpWaitsForTheSetUp)
{
    GraphFixture f;
    ASSERT_NO_FATAL_FAILURE(f.startRunning());
    GlobalState &state = f.graph->globalState();
    corelink::CoreService &link = state.coreService();
    CoreOwner &owner = state.coreOwner();
    const quint64 before = link.linkGeneration();
    auto restarting = f.graph->controller().restartCore();
    ASSERT_TRUE(f.driveUntil([&] { return link.isCompleted() && link.linkGeneration() != before; }, 30s));
    ASSERT_FALSE(owner.coreIsReady()) << "the restart had already set the new core up";

    auto config = link.getConfig(f.paths.getProfilePath(QStringLiteral("1")));
    auto traffic = answeredAfterSetUp(owner, link.getTraffic(false));
    auto providers = answeredAfterSetUp(owner, link.getExternalProviders());
    f.drive(restarting);
    ASSERT_TRUE(f.driveUntil([&] { return config.isReady() && traffic.isReady() && providers.isReady(); }));
    const model::Result<model::Json> read = async::testing::resultOf(config);
    EXPECT_TRUE(read.isSuccess()) << read.message.toStdString();
    EXPECT_TRUE(async::testing::resultOf(traffic)) << "a traffic poll reached the core before its set-up";
    EXPECT_TRUE(async::testing::resultOf(providers)) << "a provider read reached the core before its set-up";
    EXPECT_TRUE(f.proxyShownRunning());
}
