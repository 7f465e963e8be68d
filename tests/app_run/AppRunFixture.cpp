/*
 * Builds the client's global state and one controller over a temporary directory, a virtual clock
 * and a copied core executable, and tears them down again. Logs, notices and fatal errors are
 * collected in lists that tests read. Tests write a profile first, then start the controller and
 * drive its tasks, which mixes real socket and process work with steps of virtual time.
 */
#include "AppRunFixture.h"

#include "support/ChildProcess.h"

#include "platform/AppPath.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

#include <unistd.h>

namespace vantrel::app::test {

using namespace std::chrono_literals;

QCoro::Task<platform::DownloadResponse> NoDownloads::getFileResponseForUrl(QString url)
{
    throw std::runtime_error("no downloads in these tests: " + url.toStdString());
    // Not reached, but it makes the function a coroutine, so the exception is kept in the task and
    // surfaces where that is awaited.
    co_return platform::DownloadResponse {};
}

int freePort()
{
    QTcpServer server;
    // Port 0 lets the system choose; the server closes on return, so nothing reserves the number
    // afterwards.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

AppHarness::AppHarness(PanelLink panelLink)
    : panel(std::move(panelLink))
{
    services = std::make_unique<AppServices>(clock, platform::AppPath(data.path()));
    // Attached before the global state exists, so that lines logged during its construction are
    // collected too.
    services->print().attach(&logContext, [this](const model::Log &log) { logs << log.payload; });
    corePath = data.filePath(QStringLiteral("bin/DorvikCore"));
    // QFile::copy does not create missing folders, so bin has to exist first.
    QDir().mkpath(data.filePath(QStringLiteral("bin")));
    QFile::copy(QStringLiteral(VANTREL_BIN_DIR "/DorvikCore"), corePath);
    // Placeholders of the packaged geo databases that initialising the core copies over.
    for (const char *name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"}) {
        data.write(QStringLiteral("assets/") + QLatin1String(name), "packaged");
    }
    global = std::make_unique<GlobalState>(
        GlobalStateOptions {*services, helper, downloads, corePath, data.filePath(QStringLiteral("assets")),
            QString(64, u'0'), [this](const QString &why) { fatals << why; }, {}, panel});
    global->setNotifier([this](const QString &text) { notices << text; });
    // As the program wires it: the log list feeds the diagnostic log.
    global->root().runTimeStates().logsProvider().setDiagnosticSink(
        [this](const model::Log &entry) { services->diagnosticLog().append(entry); });
    // The controller is built on the global state and then made known to it, so the state has to
    // come first.
    controller = std::make_unique<AppController>(*global);
    global->setAppController(controller.get());
}

AppHarness::~AppHarness()
{
    // The controller goes before the state it refers to.
    controller.reset();
    // A test may have torn the state down itself, the way the program ends.
    if (global) {
        auto closing = global->coreController().destroy();
        // Ending the core link needs real events, so this waits up to five real seconds while
        // virtual time stands still.
        EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isReady(); }, 5000));
    }
    // Lets pending timers of the link run out before the clock goes.
    clock.advance(std::chrono::hours(1));
}

void AppHarness::addProfile(const QString &id)
{
    // Each call takes a new port, which mixedPortOpen then probes.
    mixedPort = freePort();
    const QByteArray yaml = "proxies:\n"
                            "  - {name: A, type: socks5, server: 127.0.0.1, port: 1}\n"
                            "  - {name: B, type: socks5, server: 127.0.0.1, port: 2}\n"
                            "proxy-groups:\n"
                            "  - {name: Proxy, type: select, proxies: [A, B, DIRECT]}\n"
                            "  - {name: Auto, type: url-test, proxies: [B, A]}\n"
                            "rules:\n"
                            "  - MATCH,Proxy\n";
    const QString path = services->paths().getProfilePath(id);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // On failure this leaves the method before the profile is registered or made current.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(yaml);
    file.close();
    model::Profile profile;
    profile.id = id;
    profile.label = QStringLiteral("test");
    // Dated by the virtual clock, so the profile's age is measured in the same time the test
    // advances.
    profile.lastUpdateDate = util::MicroDateTime::fromLocal(clock.currentDateTime().toLocalTime());
    profile.autoUpdate = false;
    auto &configs = global->root().configStates();
    configs.profilesProvider().setProfile(profile);
    configs.currentProfileIdProvider().set(id);
    configs.patchClashConfigProvider().updateState(
        [this](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
            model::ClashConfig next = config;
            next.mixedPort = mixedPort;
            return next;
        });
}

bool AppHarness::driveUntil(const std::function<bool()> &condition, std::chrono::milliseconds virtualLimit)
{
    return async::testing::driveUntil(clock, condition, virtualLimit);
}

bool AppHarness::logged(const QString &part) const
{
    return std::any_of(logs.begin(), logs.end(), [&](const QString &line) { return line.contains(part); });
}

bool AppHarness::mixedPortOpen() const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(mixedPort));
    // Blocks this thread without an event loop; that works because the core listening on the port
    // is another process.
    return socket.waitForConnected(2000);
}

qint64 AppHarness::coreChildPid() const
{
    // The core is this process's child, started from the copy in the data directory.
    return vantrel::test::childPid(
        [this](const QString &program) { return program.startsWith(data.path()); });
}

} // namespace vantrel::app::test
