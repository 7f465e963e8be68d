// The core's life on the whole client as the program builds it, with the stand-in core: every
// restart goes through the core's owner, one core at a time, and a core lost while a restart
// brings it is brought back.
#include "../app_graph/GraphFixture.h"

#include "app/AppController.h"
#include "app/CoreOwner.h"
#include "corelink/CoreManager.h"
#include "i18n/AppLocalizations.h"

#include <QTcpServer>

#include <csignal>
#include <set>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

bool running(GraphFixture &f)
{
    return f.graph->globalState().configViews().isStartProvider()->value();
}

model::CoreStatus status(GraphFixture &f)
{
    return f.graph->root().runTimeStates().coreStatusProvider().value();
}

// The client started with the proxy running on the direct profile.
void startRunning(GraphFixture &f)
{
    f.recordNotices();
    f.load();
    f.addDirectProfile();
    auto init = f.graph->initController();
    f.drive(init);
    ASSERT_TRUE(running(f));
    ASSERT_TRUE(f.mixedPortOpen());
}

} // namespace

// The core chip's restart, and the new core killed as it starts (before it connects back) or
// just after it connected: the client ends with a core connected and the proxy running again.
TEST(CoreRestart, AKillDuringARestartEndsWithACoreConnected)
{
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "killed once connected" : "killed as it started");
        GraphFixture f;
        ASSERT_NO_FATAL_FAILURE(startRunning(f));
        const qint64 old = f.corePid();
        auto restarting = f.graph->controller().restartCore();
        ASSERT_TRUE(f.driveUntil(
            [&] {
                const qint64 pid = f.corePid();
                return pid > 0 && pid != old && (!connected || status(f) == model::CoreStatus::connected);
            },
            30s));
        ASSERT_FALSE(restarting.isReady()) << "the restart had already set the core up";
        const qint64 killed = f.corePid();
        ::kill(static_cast<pid_t>(killed), SIGKILL);
        f.drive(restarting);

        ASSERT_TRUE(f.driveUntil(
            [&] {
                const qint64 pid = f.corePid();
                return pid > 0 && pid != killed && status(f) == model::CoreStatus::connected && running(f)
                    && f.graph->globalState().coreOwner().idle();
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
    ASSERT_NO_FATAL_FAILURE(startRunning(f));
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
    EXPECT_TRUE(running(f));
    EXPECT_EQ(status(f), model::CoreStatus::connected);
    EXPECT_TRUE(f.mixedPortOpen());
}

// The user's port is taken while the restart brings the new core: the wish to run drops and the
// user is told once; the next restart, with the port free, does not open it unasked.
TEST(CoreRestart, ARestartIntoATakenPortDropsTheWishAndTellsOnce)
{
    GraphFixture f;
    ASSERT_NO_FATAL_FAILURE(startRunning(f));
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
    EXPECT_FALSE(running(f));
    EXPECT_FALSE(owner.runningWanted());
    EXPECT_EQ(f.notices.count(i18n::appLocalizations().portConflictTip()), 1)
        << f.notices.join(u'|').toStdString();

    taker.close();
    auto again = f.graph->controller().restartCore();
    f.drive(again);
    f.driveUntil([&] { return false; }, 3s);
    EXPECT_FALSE(running(f));
    EXPECT_FALSE(f.mixedPortOpen()) << "the proxy came back without the user asking";
    EXPECT_EQ(f.notices.count(i18n::appLocalizations().portConflictTip()), 1);
}
