// The core's life on the whole client: a start with nothing to run, a crash after the user stopped
// the proxy, a core lost while the restart that brought it still sets it up.
#include "GraphFixture.h"

#include "app/AppController.h"
#include "app/CoreOwner.h"
#include "corelink/CoreManager.h"
#include "i18n/AppLocalizations.h"

#include <QFile>
#include <QTcpSocket>

#include <csignal>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

// Without a profile the core would be handed an empty configuration that opens no port: the
// start is refused and told, and nothing shows running.
TEST(CoreLife, AStartWithoutAProfileIsRefusedAndTold)
{
    GraphFixture f;
    f.recordNotices();
    f.load();
    auto init = f.graph->initController();
    f.drive(init);
    ASSERT_FALSE(f.graph->globalState().config().currentProfileId.has_value());

    auto starting = f.graph->controller().updateStatus(true);
    f.drive(starting);
    f.driveUntil([] { return false; }, 2s);
    EXPECT_FALSE(f.proxyShownRunning());
    EXPECT_FALSE(f.graph->globalState().coreOwner().runningWanted());
    EXPECT_FALSE(f.graph->root().runTimeStates().runTimeProvider().value().has_value());
    EXPECT_TRUE(f.notices.contains(i18n::appLocalizations().nullProfileDesc()))
        << f.notices.join(u'\n').toStdString();
}

// The core crashes while the proxy runs, and the user stops the proxy before the core is brought
// back: the new core runs nothing on the user's port.
TEST(CoreLife, ACrashRestartAfterAStopLeavesTheProxyStopped)
{
    GraphFixture f;
    ASSERT_NO_FATAL_FAILURE(f.startRunning());
    const qint64 pid = f.corePid();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(f.driveUntil([&] { return f.graph->coreManager().reconnecting(); }, 10s));

    auto stopping = f.graph->controller().updateStatus(false);
    f.drive(stopping);
    // The manager's try brings a new core, set up with the user's configuration.
    ASSERT_TRUE(f.driveUntil(
        [&] {
            return !f.graph->coreManager().reconnecting() && f.coreStatus() == model::CoreStatus::connected
                && f.graph->globalState().coreOwner().coreIsReady()
                && f.graph->globalState().coreOwner().idle();
        },
        30s));
    f.driveUntil([] { return false; }, 3s);
    EXPECT_NE(f.corePid(), pid);
    EXPECT_FALSE(f.proxyShownRunning());
    EXPECT_FALSE(f.mixedPortOpen()) << "the new core listens on the user's port after the stop";
}

// The dashboard's restart brings a new core that is lost while the restart still sets it up: the
// loss is a crash like any other, and the core comes back with the proxy running.
TEST(CoreLife, ACoreLostWhileTheRestartSetsItUpIsBroughtBack)
{
    GraphFixture f;
    ASSERT_NO_FATAL_FAILURE(f.startRunning());
    const qint64 old = f.corePid();
    auto restarting = f.graph->controller().restartCore();
    ASSERT_TRUE(f.driveUntil(
        [&] {
            return f.corePid() != old && f.corePid() > 0 && f.coreStatus() == model::CoreStatus::connected;
        },
        30s));
    ASSERT_FALSE(restarting.isReady()) << "the restart had already set the core up";
    const qint64 lost = f.corePid();
    ::kill(static_cast<pid_t>(lost), SIGKILL);
    f.drive(restarting);

    ASSERT_TRUE(f.driveUntil(
        [&] {
            const qint64 pid = f.corePid();
            return pid > 0 && pid != lost && f.coreStatus() == model::CoreStatus::connected
                && f.proxyShownRunning();
        },
        30s))
        << "the lost core was never brought back";
    EXPECT_TRUE(f.mixedPortOpen());
}
