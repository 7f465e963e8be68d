#include "GraphFixture.h"

#include "../corelink/CoreLinkFixture.h"
#include "panel/routing/RaceClientFactory.h"
#include "platform/system/ProxyChannel.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>

namespace vantrel::app::test {

using namespace std::chrono_literals;

namespace {

// Listening on port 0 makes the system pick a free port. The server closes on return, which frees
// the number for the caller to use.
int unusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Writes the requested port to a record shared with the fixture instead of changing desktop
// settings. The record is shared because the graph owns the tool while the test reads the result;
// an empty port means that no proxy is applied.
class RecordingProxyTool final : public platform::system::DesktopProxyTool {
public:
    explicit RecordingProxyTool(std::shared_ptr<DesktopProxyRecord> record)
        : m_record(std::move(record))
    {
    }
    QCoro::Task<bool> apply(int port, QStringList) override
    {
        m_record->port = port;
        co_return true;
    }
    QCoro::Task<bool> clear() override
    {
        m_record->port.reset();
        co_return true;
    }

private:
    std::shared_ptr<DesktopProxyRecord> m_record;
};

} // namespace

GraphFixture::GraphFixture(bool geoAssets, std::vector<QString> dnsResolvers,
    std::optional<platform::SystemLook> look, std::optional<QUrl> helperUrl)
    : paths(data.path())
{
    QDir().mkpath(data.filePath(QStringLiteral("assets")));
    if (geoAssets) {
        // The files hold only the word "geo": they exist under the expected names but carry no
        // usable geo data.
        for (const char *name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"}) {
            data.write(QStringLiteral("assets/") + QLatin1String(name), "geo");
        }
    }
    services = std::make_unique<AppServices>(clock, paths);
    graph = std::make_unique<ClientGraph>(ClientGraphOptions {
        .services = *services,
        .corePath = corelink::test::standinCorePath(),
        .geoAssetsDir = data.filePath(QStringLiteral("assets")),
        .helperUrl = helperUrl ? *helperUrl : QUrl(QStringLiteral("http://127.0.0.1:%1").arg(unusedPort())),
        .configSources = [this] { return configSources; },
        .dnsResolvers = std::move(dnsResolvers),
        .raceClients =
            [this, clients = panel::makeRaceClientFactory(clock)](const std::optional<QString> &proxyUrl) {
                // Only direct access is blocked: with directPanelBlocked set, a call without a
                // proxy URL gets nullptr, while a call with one still gets a client. The flag is
                // read on each call, whereas the factory is made once.
                return directPanelBlocked && !proxyUrl ? nullptr : clients(proxyUrl);
            },
        .desktopProxyTools =
            [record = desktopProxy] {
                std::vector<std::unique_ptr<platform::system::DesktopProxyTool>> tools;
                tools.push_back(std::make_unique<RecordingProxyTool>(record));
                return tools;
            },
        .exitProcess = [this](int code) { exitCodes.push_back(code); },
        .lookSource = [look]() -> std::unique_ptr<platform::PlatformLookSource> {
            if (look) {
                return std::make_unique<platform::StandInLookSource>(*look);
            }
            return platform::makePlatformLookSource();
        },
    });
}

void GraphFixture::recordNotices()
{
    graph->globalState().setNotifier([this](const QString &text) { notices << text; });
}

GraphFixture::~GraphFixture()
{
    if (graph) {
        graph->globalState().stopUpdateTasks();
        // The core is shut down while the graph still exists, and the event loop has to keep
        // turning for the task to finish.
        auto closing = graph->globalState().coreService().destroy();
        EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isReady(); }, 5000));
        // Lets pending timers of the link run out before the clock goes; a debounced write of
        // the preferences they start lands while the store is still there.
        clock.advance(std::chrono::hours(1));
        // Pool jobs and event loop callbacks can start one another, so a single wait could miss
        // follow-up work; five rounds alternate between the two.
        for (int turn = 0; turn < 5; ++turn) {
            QThreadPool::globalInstance()->waitForDone(5000);
            QTest::qWait(10);
        }
    }
    // Released explicitly because its callbacks point into this fixture, whose members are
    // destroyed after this body ends.
    graph.reset();
}

void GraphFixture::load()
{
    auto loading = graph->load(0);
    drive(loading);
    ASSERT_TRUE(graph->isReady());
}

void GraphFixture::addDirectProfile()
{
    // Kept in a member so that mixedPortOpen() later probes the same port that the config patch
    // below sets.
    mixedPort = unusedPort();
    const QString id = QStringLiteral("1");
    const QString path = paths.getProfilePath(id);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The only rule sends all traffic out directly, so proxy A on port 1 never has to be
    // reachable; it just gives the group a second choice.
    file.write("proxies:\n"
               "  - {name: A, type: socks5, server: 127.0.0.1, port: 1}\n"
               "proxy-groups:\n"
               "  - {name: Proxy, type: select, proxies: [DIRECT, A]}\n"
               "rules:\n"
               "  - MATCH,DIRECT\n");
    file.close();
    model::Profile profile;
    profile.id = id;
    profile.label = QStringLiteral("direct");
    profile.lastUpdateDate = util::MicroDateTime::fromLocal(clock.currentDateTime().toLocalTime());
    profile.autoUpdate = false;
    auto &configs = graph->root().configStates();
    // The profile is stored before its id becomes current, so the id never refers to an unknown
    // profile.
    configs.profilesProvider().setProfile(profile);
    configs.currentProfileIdProvider().set(id);
    configs.patchClashConfigProvider().updateState(
        [this](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
            model::ClashConfig next = config;
            next.mixedPort = mixedPort;
            next.logLevel = model::LogLevel::info;
            return next;
        });
    configs.appSettingProvider().updateState([](model::AppSettingProps settings) {
        // With this set, startRunning() can expect a running proxy straight after init, without a
        // separate start step.
        settings.autoRun = true;
        settings.openLogs = true;
        return settings;
    });
    // The system proxy's readiness probe waits in real time and would outlive the fixture's
    // clock; no test here is about the system proxy.
    configs.networkSettingProvider().updateState([](model::NetworkProps props) {
        props.systemProxy = false;
        return props;
    });
}

bool GraphFixture::driveUntil(const std::function<bool()> &condition, std::chrono::milliseconds virtualLimit)
{
    return async::testing::driveUntil(clock, condition, virtualLimit);
}

// Matching is case-sensitive and keeps log order; an empty part matches every entry.
QStringList GraphFixture::logLines(const QString &part) const
{
    const auto entries = graph->root().runTimeStates().logsProvider().value();
    QStringList lines;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        if ((*entries)[i].payload.contains(part)) {
            lines.append((*entries)[i].payload);
        }
    }
    return lines;
}

QStringList GraphFixture::diagnosticLines(const QString &part)
{
    // The log is flushed first so that lines still waiting to be written are in the file when it
    // is read; an empty result string counts as success.
    auto flushing = services->diagnosticLog().flush();
    EXPECT_EQ(drive(flushing), QString());
    QFile file(services->diagnosticLog().logDirPath() + QStringLiteral("/app.log"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll()).split(u'\n').filter(part);
}

bool GraphFixture::mixedPortOpen() const
{
    QTcpSocket socket;
    // Makes a real TCP connection, blocking for up to two seconds of real time whatever the
    // fixture clock says.
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(mixedPort));
    return socket.waitForConnected(2000);
}

bool GraphFixture::proxyShownRunning()
{
    return graph->globalState().configViews().isStartProvider()->value();
}

model::CoreStatus GraphFixture::coreStatus()
{
    return graph->root().runTimeStates().coreStatusProvider().value();
}

void GraphFixture::startRunning()
{
    // Comes before load() so that notices raised during loading are captured too.
    recordNotices();
    load();
    addDirectProfile();
    auto init = graph->initController();
    drive(init);
    ASSERT_TRUE(proxyShownRunning());
    ASSERT_TRUE(mixedPortOpen());
}

qint64 GraphFixture::corePid() const
{
    // Both sides are compared as canonical paths, so a symlink or relative path to the core still
    // matches.
    const QString core = QFileInfo(corelink::test::standinCorePath()).canonicalFilePath();
    return vantrel::test::childPid(
        [&core](const QString &program) { return QFileInfo(program).canonicalFilePath() == core; });
}

} // namespace vantrel::app::test
