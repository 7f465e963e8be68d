// The user's mixed port moved while the proxy runs, on the whole client with the stand-in core.
#include "GraphFixture.h"

#include "app/AppController.h"
#include "app/CoreOwner.h"
#include "i18n/AppLocalizations.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

bool portAnswers(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(2000);
}

int portNobodyHolds()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

// A free port chosen while a hand-over of the user's configuration is on its way to the core: that
// hand-over opens the listener on the port it carried, and the port's own change moves it. Nobody
// is told the port is taken, and the proxy keeps running, on the new port.
TEST(UsersPort, AFreePortChosenDuringAHandOverMovesTheProxyWithoutAPortNotice)
{
    GraphFixture f;
    f.recordNotices();
    f.load();
    f.addDirectProfile();
    auto init = f.graph->initController();
    f.drive(init);
    ASSERT_TRUE(f.proxyShownRunning());
    const int before = f.mixedPort;
    CoreOwner &owner = f.graph->globalState().coreOwner();
    ASSERT_TRUE(f.driveUntil([&] { return owner.idle(); }, 10s));

    // The core holds its answer, so that the hand-over is under way when the port changes.
    const qint64 pid = f.corePid();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGSTOP);
    auto applying = f.graph->controller().applyProfile(true);
    const bool handingOver = f.driveUntil([&] { return !owner.idle(); }, 5s);
    const int after = portNobodyHolds();
    f.graph->root().configStates().patchClashConfigProvider().updateState(
        [after](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
            model::ClashConfig next = config;
            next.mixedPort = after;
            return next;
        });
    ::kill(static_cast<pid_t>(pid), SIGCONT);
    ASSERT_TRUE(handingOver);
    f.drive(applying);
    f.driveUntil([&] { return owner.idle() && f.proxyShownRunning() && portAnswers(after); }, 30s);

    EXPECT_FALSE(f.notices.contains(i18n::appLocalizations().portConflictTip()))
        << f.notices.join(u'\n').toStdString();
    EXPECT_TRUE(f.proxyShownRunning());
    EXPECT_TRUE(portAnswers(after));
    EXPECT_FALSE(portAnswers(before));
}
