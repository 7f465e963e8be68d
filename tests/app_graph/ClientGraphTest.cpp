// The whole client below its window, wired as the program entry wires it.
#include "GraphFixture.h"

#include "../platform_http/FakeHttpServer.h"
#include "app/CoreOwner.h"
#include "i18n/AppLocalizations.h"
#include "i18n/Localization.h"
#include "panel/api/PanelApi.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/routing/FallbackProxyService.h"
#include "panel/state/UserNotifier.h"
#include "platform/desktop/JsonFileRegistry.h"
#include "platform/desktop/TerminationSignals.h"
#include "platform/system/ProxyChannel.h"
#include "runtime/builder/LandingProxy.h"

#include <QDesktopServices>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTcpServer>

#include <csignal>
#include <zip.h>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

// One entry of a ZIP archive as text; empty when it is not there.
QString archiveEntry(const QString &path, const QString &name)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        return {};
    }
    QByteArray bytes;
    zip_stat_t stat;
    const QByteArray entry = name.toUtf8();
    if (zip_stat(archive, entry.constData(), 0, &stat) == 0) {
        if (zip_file_t *file = zip_fopen(archive, entry.constData(), 0)) {
            bytes.resize(static_cast<qsizetype>(stat.size));
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
        }
    }
    zip_close(archive);
    return QString::fromUtf8(bytes);
}

QByteArray runtimeFile(GraphFixture &f)
{
    QFile file(f.paths.configFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The direct profile loaded into the core, with the user's proxy off, as when the panel can
// only be reached through its fallback route.
void startWithProxyOff(GraphFixture &f)
{
    f.load();
    f.addDirectProfile();
    f.graph->root().configStates().appSettingProvider().updateState([](model::AppSettingProps settings) {
        settings.autoRun = false;
        return settings;
    });
    auto init = f.graph->initController();
    f.drive(init);
    ASSERT_FALSE(f.graph->globalState().isStart());
    ASSERT_TRUE(f.graph->globalState().coreController().isCompleted());
}
// Stands in for the browser: the desktop's handler of web addresses.
class BrowserStandIn final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

TEST(ClientGraph, PrintLinesCoreLogEventsAndTheRouteOfDefaultClientsReachTheDiagnosticLogOnce)
{
    GraphFixture f;
    f.load();
    f.addDirectProfile();
    const QString exported = f.data.filePath(QStringLiteral("export.zip"));
    f.graph->shellFacilities().chooseSavePath
        = [exported](QString) -> QCoro::Task<std::optional<QString>> { co_return exported; };
    auto init = f.graph->initController();
    f.drive(init);
    ASSERT_TRUE(f.graph->globalState().isStart());
    ASSERT_TRUE(f.mixedPortOpen());

    // Any network access manager of the process follows the installed rule. The core logs the
    // connection as it routes it, before it tries the name, which no resolver knows.
    const QString origin = QStringLiteral("http://graph-test.invalid:8080");
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(origin + QStringLiteral("/page?token=secret"))));
    const QString connection = QStringLiteral("--> graph-test.invalid:8080");
    ASSERT_TRUE(f.driveUntil([&] { return !f.logLines(connection).isEmpty(); }, 10s))
        << f.logLines(QString()).join(u'\n').toStdString();
    reply->abort();
    reply->deleteLater();

    const QString routed = QStringLiteral("find ") + origin + QStringLiteral(" proxy:true");
    EXPECT_FALSE(f.logLines(routed).isEmpty());
    EXPECT_TRUE(f.logLines(QStringLiteral("secret")).isEmpty()) << "a route line names no query";
    const QString printed = QStringLiteral("a line of the client's own");
    f.graph->print().log(printed);

    // Each in-memory entry is one line of the diagnostic log, never two, and each has its time.
    for (const QString &part : {routed, connection, printed}) {
        const int entries = int(f.logLines(part).size());
        EXPECT_GE(entries, 1) << part.toStdString();
        const QStringList lines = f.diagnosticLines(part);
        EXPECT_EQ(lines.size(), entries) << part.toStdString();
        for (const QString &line : lines) {
            EXPECT_FALSE(line.startsWith(QStringLiteral("[]"))) << line.toStdString();
        }
    }
    const auto entries = f.graph->root().runTimeStates().logsProvider().value();
    for (std::size_t i = 0; i < entries->size(); ++i) {
        EXPECT_EQ((*entries)[i].dateTime.size(), 19) << (*entries)[i].payload.toStdString();
    }

    // The export carries the core's lines with their times too: the session's entries and the
    // log file.
    auto exporting = f.graph->controller().exportDiagnosticLogs();
    ASSERT_TRUE(f.drive(exporting));
    const QStringList session
        = archiveEntry(exported, QStringLiteral("current_session.log")).split(u'\n').filter(connection);
    const QStringList file
        = archiveEntry(exported, QStringLiteral("logs/app.log")).split(u'\n').filter(connection);
    EXPECT_FALSE(session.isEmpty());
    EXPECT_FALSE(file.isEmpty());
    const QRegularExpression stamp(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    for (const QString &line : session) {
        EXPECT_TRUE(line.contains(QStringLiteral("dateTime: ")) && stamp.match(line).hasMatch())
            << line.toStdString();
    }
    for (const QString &line : file) {
        EXPECT_TRUE(stamp.match(line).capturedStart() == 1) << line.toStdString();
    }
}

TEST(ClientGraph, TheCoreIsAskedForItsLogStreamOnlyOnceItIsThere)
{
    GraphFixture f;
    f.load();
    // Logs turned on before any core runs wait for nothing: no request sits waiting for a core
    // that is not there yet, to fail later at the error level.
    f.addDirectProfile();
    f.clock.advance(11s);
    f.driveUntil([] { return false; }, 100ms);
    EXPECT_TRUE(f.logLines(QStringLiteral("Invoke pre")).isEmpty())
        << f.logLines(QStringLiteral("Invoke")).join(u'\n').toStdString();

    // The core that connects is asked, and streams.
    auto init = f.graph->initController();
    f.drive(init);
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://log-stream.invalid/"))));
    EXPECT_TRUE(
        f.driveUntil([&] { return !f.logLines(QStringLiteral("--> log-stream.invalid")).isEmpty(); }, 10s));
    reply->abort();
    reply->deleteLater();
    // The diagnostic log keeps what the page's list lets go of when the profile is applied.
    EXPECT_TRUE(f.diagnosticLines(QStringLiteral("Invoke pre")).isEmpty());
}

TEST(ClientGraph, AtStartUpWithLogsOnTheCoreIsAskedForItsLogStreamOnce)
{
    GraphFixture f;
    f.load();
    // Logs on, and the core connects in time: a request sent ahead of it would wait for it and
    // reach it too.
    f.addDirectProfile();
    auto init = f.graph->initController();
    f.drive(init);
    ASSERT_TRUE(f.graph->globalState().coreController().isCompleted());
    // The stand-in notes each request on its error output, which the client keeps in its log.
    const QString asked = QStringLiteral("log stream on");
    ASSERT_TRUE(f.driveUntil([&] { return !f.logLines(asked).isEmpty(); }, 10s));
    f.driveUntil([] { return false; }, 3s);
    EXPECT_EQ(f.diagnosticLines(asked).size(), 1) << f.diagnosticLines(asked).join(u'\n').toStdString();
}

// Whether the user's DNS counts against the profile's own, as the DNS page's override row sets it,
// and a field of the user's DNS, as its rows write it.
void setOverrideDns(GraphFixture &f, bool on)
{
    f.graph->root().configStates().overrideDnsProvider().set(on);
}

void toggleDnsIpv6(GraphFixture &f)
{
    f.graph->root().configStates().patchClashConfigProvider().updateState(
        [](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
            model::ClashConfig next = config;
            model::Dns dns = next.dns;
            dns.ipv6 = !dns.ipv6;
            next.dns = std::move(dns);
            return next;
        });
}

TEST(ClientGraph, WithTheDnsOverrideOffADnsEditIsOnlyStored)
{
    GraphFixture f;
    // The profile brings no DNS section, so the user's DNS is in the runtime file: an apply after
    // the edit would show there.
    startWithProxyOff(f);
    ASSERT_FALSE(f.graph->globalState().config().overrideDns);
    auto &run = f.graph->root().runTimeStates();
    const std::pair<QString, QString> measured {QStringLiteral("https://probe.test"), QStringLiteral("A")};
    const auto measure = [&] {
        run.delayDataSourceProvider().setDelays({model::Delay {measured.second, measured.first, 120}});
    };
    const auto histories = [&] {
        const model::AppState &state = f.graph->root().appState().get();
        return std::pair {state.logs.get(), state.requests.get()};
    };
    measure();
    const auto before = histories();
    const QByteArray file = runtimeFile(f);
    ASSERT_FALSE(file.isEmpty());

    toggleDnsIpv6(f);
    f.driveUntil([] { return false; }, 2s);
    EXPECT_TRUE(f.graph->globalState().config().patchClashConfig.dns.ipv6) << "the edit is stored";
    EXPECT_TRUE(run.delayDataSourceProvider().delayOf(measured).has_value()) << "delay results are kept";
    EXPECT_EQ(histories(), before) << "the Logs and Requests histories are kept";
    EXPECT_EQ(runtimeFile(f), file) << "the profile is not applied again";

    // Nor does starting the proxy later apply the profile for that edit alone.
    auto starting = f.graph->controller().updateStatus(true);
    f.drive(starting);
    ASSERT_TRUE(f.graph->globalState().isStart());
    f.driveUntil([] { return false; }, 2s);
    EXPECT_EQ(runtimeFile(f), file);
    EXPECT_TRUE(run.delayDataSourceProvider().delayOf(measured).has_value());

    // With the override on, the user's DNS counts, and so do its edits.
    setOverrideDns(f, true);
    ASSERT_TRUE(f.driveUntil([&] { return runtimeFile(f) != file; }, 5s));
    EXPECT_FALSE(run.delayDataSourceProvider().delayOf(measured).has_value());
    const QByteArray overridden = runtimeFile(f);
    measure();
    toggleDnsIpv6(f);
    EXPECT_TRUE(f.driveUntil([&] { return runtimeFile(f) != overridden; }, 5s));
    EXPECT_FALSE(run.delayDataSourceProvider().delayOf(measured).has_value());
}

TEST(ClientGraph, AnApplyOfTheUsersConfigurationUnderTheFallbackRouteIsWhatItsEndPutsBack)
{
    GraphFixture f;
    startWithProxyOff(f);
    panel::FallbackProxyService &fallback = f.graph->fallback();
    auto starting = fallback.init({kFallbackLink});
    ASSERT_TRUE(f.drive(starting));
    ASSERT_TRUE(runtimeFile(f).contains("FallbackAuto"));

    // Sign-in applies the user's configuration while the route is up and the proxy is off: the
    // route comes back on top of the applied file.
    auto applying = f.graph->controller().applyProfile(true);
    f.drive(applying);
    EXPECT_TRUE(fallback.isActive());

    // Its end puts back the file the apply wrote.
    auto stopping = fallback.stop();
    f.drive(stopping);
    const QByteArray users = runtimeFile(f);
    EXPECT_FALSE(users.contains("FallbackAuto"));
    EXPECT_TRUE(users.contains(QStringLiteral("mixed-port: %1").arg(f.mixedPort).toUtf8()))
        << users.toStdString();
}

TEST(ClientGraph, TheFallbackRouteGivesTheCoreBackTheLandingProxyOfTheGlobalChoice)
{
    GraphFixture f;
    f.load();
    f.addDirectProfile();
    auto &landing = f.graph->globalState().landingProxies();
    runtime::LandingProxyItem item;
    item.id = QStringLiteral("landing");
    item.name = QStringLiteral("Landing");
    item.host = QStringLiteral("127.0.0.1");
    item.port = 1;
    landing.upsertItem(item);
    landing.setActiveId(item.id);
    f.graph->root().configStates().profilesProvider().updateProfile(
        QStringLiteral("1"), [](const model::Profile &profile) {
            model::Profile chosen = profile;
            chosen.selectedMap.insertOrAssign(QStringLiteral("GLOBAL"), QStringLiteral("A"));
            return chosen;
        });
    f.graph->root().configStates().appSettingProvider().updateState([](model::AppSettingProps settings) {
        settings.autoRun = false;
        return settings;
    });
    auto init = f.graph->initController();
    f.drive(init);

    panel::FallbackProxyService &fallback = f.graph->fallback();
    auto starting = fallback.init({kFallbackLink});
    ASSERT_TRUE(f.drive(starting));
    auto stopping = fallback.stop();
    f.drive(stopping);

    auto asking = f.graph->globalState().coreService().getProxies();
    const model::Json proxies = f.drive(asking);
    const auto global = proxies.find("GLOBAL");
    ASSERT_NE(global, proxies.end()) << proxies.dump();
    EXPECT_EQ(QString::fromStdString(global->value("now", std::string())),
        runtime::targetProxyName(QStringLiteral("A")))
        << global->dump();
}

QStringList &debugLines()
{
    static QStringList lines;
    return lines;
}

TEST(ClientGraph, AGraphThatEndsWhileItsPanelRaceWaitsEndsTheRaceAndALateAnswerReachesNothing)
{
    // The panel's configuration source holds its answer: the race for it, and the load that waits
    // on the race, are in flight when the graph ends. The answer comes afterwards; a probe still
    // waiting for it would resume into the freed graph (the sanitizer reports the read).
    async::VirtualClock serverTime;
    vantrel::test::FakeHttpServer source(serverTime);
    vantrel::test::FakeAnswer held
        = vantrel::test::FakeAnswer::json(R"({"panel_type":"v2board","hosts":[]})");
    held.delay = 1s;
    source.setAnswer(held);
    GraphFixture f;
    f.configSources = {{source.url(QStringLiteral("/config.json")), {}}};
    f.load();
    auto loading = f.graph->panelConfig().loadConfig(false, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.requests() == 1; }, 10000));
    f.graph->globalState().stopUpdateTasks();
    f.graph.reset();
    EXPECT_TRUE(loading.isReady()) << "the load ends with the graph";
    EXPECT_TRUE(QTest::qWaitFor([&] { return source.abandoned() == 1; }, 10000))
        << "the probe's connection goes with the graph, unanswered";
    serverTime.advance(1s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return source.findChildren<QTcpSocket *>().isEmpty(); }, 10000));
    // Had a probe still waited, the answer would wake it and the load over it now.
    EXPECT_TRUE(QTest::qWaitFor([&] { return loading.isReady(); }, 10000));
    EXPECT_EQ(source.requests(), 1) << "nothing of the graph asks again";
}

TEST(ClientGraph, ThePanelConfigurationLoadPrintsItsRetries)
{
    GraphFixture f;
    f.load();
    debugLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { debugLines().append(text); });
    // No source is built into this client: each pass fails and the next one waits.
    auto loading = f.graph->panelConfig().loadConfig(false, 2);
    const bool finished = f.driveUntil([&] { return loading.isReady(); }, 30s);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(
        debugLines().filter(QStringLiteral("[ConfigService] Failed to load config (attempt 1/2)")).isEmpty())
        << debugLines().join(u'\n').toStdString();
}

// A panel on loopback: its configuration source (with a fallback link), the health answer of its
// API and a DNS-over-HTTPS resolver whose TXT record names one more API host.
class LoopbackPanel {
public:
    LoopbackPanel()
    {
        server.setHandler([this](const QByteArray &head) {
            const QByteArray target = head.split(' ').value(1);
            if (target.startsWith("/config.json")) {
                const model::Json config {{"panel_type", "v2board"},
                    {"hosts", model::Json::array({url(apiPath).toStdString()})},
                    {"dns_txt_domains", model::Json::array({"hosts.panel.test"})},
                    {"fallback_proxies", model::Json::array({kFallbackLink.toStdString()})}};
                return vantrel::test::FakeAnswer::json(QByteArray::fromStdString(config.dump()));
            }
            if (target.startsWith("/resolve")) {
                return vantrel::test::FakeAnswer::json(
                    R"({"Status":0,"Answer":[{"type":16,"data":"{\"h\":[\"https://found.panel.test\"]}"}]})");
            }
            if (target.endsWith("/guest/comm/config")) {
                return vantrel::test::FakeAnswer::json(R"({"data":{"is_email_verify":0}})");
            }
            return vantrel::test::FakeAnswer::text("missing", 404);
        });
    }
    QString url(const QString &path) const { return server.url(path); }
    QByteArrayList userAgents() const
    {
        QByteArrayList agents;
        for (const QByteArray &head : server.heads()) {
            for (const QByteArray &line : head.split('\n')) {
                if (line.toLower().startsWith("user-agent:")) {
                    agents.append(line.mid(11).trimmed());
                }
            }
        }
        return agents;
    }

    async::VirtualClock clock;
    vantrel::test::FakeHttpServer server {clock};
    QString apiPath = QStringLiteral("/api/v1");
};

void setGlobalUserAgent(GraphFixture &f, const QString &agent)
{
    f.graph->root().configStates().patchClashConfigProvider().updateState(
        [&agent](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
            model::ClashConfig next = config;
            next.globalUa = agent;
            return next;
        });
}

TEST(ClientGraph, TheApplyRoutesTheHostsFoundThroughDnsAndNewApiObjectsTakeTheNewUserAgent)
{
    LoopbackPanel panel;
    GraphFixture f(true, {panel.url(QStringLiteral("/resolve"))});
    f.configSources = {{panel.url(QStringLiteral("/config.json")), std::nullopt}};
    f.load();
    setGlobalUserAgent(f, QStringLiteral("first-agent"));
    auto loading = f.graph->panelConfig().loadConfig(false, 1);
    ASSERT_TRUE(f.driveUntil([&] { return loading.isReady(); }, 30s));
    ASSERT_EQ(f.graph->panelConfig().state().activeApiUrl, panel.url(panel.apiPath));

    // What the full apply routes: the active host, then the effective hosts, discovered first.
    auto asking = f.graph->globalState().panel().apiHosts();
    const QStringList hosts = f.drive(asking);
    EXPECT_TRUE(hosts.contains(QStringLiteral("https://found.panel.test"))) << hosts.join(u' ').toStdString();
    EXPECT_EQ(hosts.value(0), panel.url(panel.apiPath));

    auto first = f.graph->user().api();
    ASSERT_TRUE(first);
    auto calling = first->getCommConfig();
    f.driveUntil([&] { return calling.isReady(); }, 10s);
    ASSERT_FALSE(panel.userAgents().isEmpty());
    EXPECT_EQ(panel.userAgents().last(), "first-agent");

    // The panel moves its API; the object made for the new address speaks with the new agent.
    setGlobalUserAgent(f, QStringLiteral("second-agent"));
    panel.apiPath = QStringLiteral("/api/v2");
    auto reloading = f.graph->panelConfig().loadConfig(false, 1);
    ASSERT_TRUE(f.driveUntil([&] { return reloading.isReady(); }, 30s));
    ASSERT_EQ(f.graph->panelConfig().state().activeApiUrl, panel.url(panel.apiPath));
    auto second = f.graph->user().api();
    ASSERT_TRUE(second);
    ASSERT_NE(second, first);
    auto callingAgain = second->getCommConfig();
    f.driveUntil([&] { return callingAgain.isReady(); }, 10s);
    EXPECT_EQ(panel.userAgents().last(), "second-agent");
}

TEST(ClientGraph, AnApplyWhileThePanelAnswersOnlyThroughItsFallbackRouteTakesTheRouteOver)
{
    LoopbackPanel panel;
    GraphFixture f(true, {panel.url(QStringLiteral("/resolve"))});
    f.configSources = {{panel.url(QStringLiteral("/config.json")), std::nullopt}};
    f.directPanelBlocked = true;
    startWithProxyOff(f);
    const QUrl outside(QStringLiteral("https://found.panel.test/"));

    // Sign-in's load: no host answers directly, so the route comes up and the race goes through it.
    auto loading = f.graph->panelConfig().loadConfig(true, 1);
    ASSERT_TRUE(f.driveUntil([&] { return loading.isReady(); }, 30s));
    panel::FallbackProxyService &fallback = f.graph->fallback();
    ASSERT_TRUE(fallback.isActive());
    ASSERT_TRUE(f.graph->panelConfig().state().apiNeedsProxy);
    ASSERT_EQ(f.graph->panelConfig().state().activeProxyUrl, panel::FallbackProxyService::proxyUrl());
    ASSERT_EQ(f.graph->proxyRule().handleFindProxy(outside), QStringLiteral("PROXY 127.0.0.1:17890"));

    // The apply of the user's profile that sign-in makes. The proxy is off, so the route comes
    // back on top of the applied file and stays the panel's road.
    auto applying = f.graph->controller().applyProfile(true);
    f.drive(applying);
    EXPECT_TRUE(fallback.isActive());
    f.driveUntil([] { return false; }, 2s);
    EXPECT_EQ(f.graph->panelConfig().state().activeProxyUrl, panel::FallbackProxyService::proxyUrl());
    EXPECT_EQ(f.graph->proxyRule().handleFindProxy(outside), QStringLiteral("PROXY 127.0.0.1:17890"));

    // The route's end puts back what the apply wrote: sent through the user's proxy, the active
    // host and the one the discovery domain names.
    auto stopping = fallback.stop();
    f.drive(stopping);
    const QByteArray users = runtimeFile(f);
    EXPECT_FALSE(users.contains("FallbackAuto"));
    EXPECT_TRUE(users.contains("DOMAIN-SUFFIX,found.panel.test,")) << users.toStdString();
    EXPECT_TRUE(users.contains("IP-CIDR,127.0.0.1/32,")) << users.toStdString();
    EXPECT_EQ(f.graph->proxyRule().handleFindProxy(outside), QStringLiteral("DIRECT"))
        << "nothing listens on the route's port any more";
}

TEST(ClientGraph, ThePanelConfigurationLoadPrintsEachSourceThatFailed)
{
    LoopbackPanel panel;
    const QString missing = panel.url(QStringLiteral("/missing.json"));
    GraphFixture f;
    f.configSources = {{missing, std::nullopt}};
    f.load();
    debugLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { debugLines().append(text); });
    auto loading = f.graph->panelConfig().loadConfig(false, 1);
    const bool finished = f.driveUntil([&] { return loading.isReady(); }, 30s);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(finished);
    const QStringList expected {
        QStringLiteral("[ConfigService] Domain racing did not produce a winner. Trying config source in "
                       "declared order: ")
            + missing,
        QStringLiteral("[ConfigService] Config source failed: ") + missing};
    for (const QString &line : expected) {
        EXPECT_FALSE(debugLines().filter(line).isEmpty()) << debugLines().join(u'\n').toStdString();
    }
}

TEST(ClientGraph, TheViewHotKeyAsksWhetherTheWindowIsVisibleAndLogsTheAnswer)
{
    GraphFixture f;
    f.load();
    bool visible = true;
    QList<bool> shown;
    f.graph->shellFacilities().isWindowVisible = [&visible] { return visible; };
    f.graph->runFacilities().showWindow = [&](bool show) {
        shown.append(show);
        visible = show;
    };
    auto init = f.graph->initController();
    f.drive(init);
    shown.clear();

    f.graph->controller().updateVisible();
    f.graph->controller().updateVisible();
    EXPECT_EQ(shown, QList<bool>({false, true}));
    EXPECT_EQ(f.logLines(QStringLiteral("window visible check: ")),
        QStringList({QStringLiteral("[APP] window visible check: true"),
            QStringLiteral("[APP] window visible check: false")}));
}

TEST(ClientGraph, AMissingGeoDatabaseBeforeTheWindowShowsEndsTheProcessWithOne)
{
    GraphFixture f(false);
    f.load();
    auto init = f.graph->initController();
    ASSERT_TRUE(f.driveUntil([&] { return !f.exitCodes.empty(); }, 30s));
    EXPECT_EQ(f.exitCodes, std::vector<int> {1});
    EXPECT_FALSE(f.logLines(QStringLiteral("The geo databases could not be seeded")).isEmpty());
    // Nothing was saved on the way out: that is the orderly exit's business.
    EXPECT_TRUE(f.logLines(QStringLiteral("save preferences")).isEmpty());
    f.driveUntil([&] { return init.isReady(); }, 30s);
}

TEST(ClientGraph, AFatalFailureAfterTheWindowShowsIsShownThenEndsInOrderWithOne)
{
    GraphFixture f(false);
    f.load();
    QStringList shown;
    f.graph->setFatalPresenter([&shown](QString why) -> QCoro::Task<void> {
        shown << why;
        co_return;
    });
    auto init = f.graph->initController();
    ASSERT_TRUE(f.driveUntil([&] { return !f.exitCodes.empty(); }, 30s));
    EXPECT_EQ(f.exitCodes, std::vector<int> {1});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("The geo databases could not be seeded")));
    EXPECT_FALSE(f.logLines(QStringLiteral("save preferences")).isEmpty());
    EXPECT_TRUE(QFile::exists(f.paths.sharedPreferencesPath()));
    f.driveUntil([&] { return init.isReady(); }, 30s);
}

// What the graph gives the update prompt: the opener its download button's address goes to, and
// the address the automatic check reads. Neither the button nor the check runs here: the opener
// is called directly, and so is the address (the prompt itself is driven in the shell's tests).
TEST(ClientGraph, TheUpdatePromptsDownloadButtonReachesTheBrowser)
{
    GraphFixture f;
    f.load();
    BrowserStandIn browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    const auto &openUrl = f.graph->shellFacilities().openUrl;
    ASSERT_TRUE(openUrl) << "the graph hands over no opener";
    EXPECT_TRUE(openUrl(QStringLiteral("https://download.example/client.exe")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(browser.opened, QList<QUrl> {QUrl(QStringLiteral("https://download.example/client.exe"))});
    // The address reads the panel's configuration of this run only; none has been answered here,
    // while an earlier run's cached one names an address.
    panel::AppConfig cached;
    cached.updateUrl = QStringLiteral("https://cached.example/update.json");
    auto saving = f.graph->panelStorage().saveCachedAppConfig(cached);
    f.drive(saving);
    auto restoring = f.graph->panelConfig().restoreCachedConfig();
    f.drive(restoring);
    ASSERT_NE(f.graph->panelConfig().state().cachedConfig, nullptr);
    ASSERT_EQ(f.graph->panelConfig().state().cachedConfig->updateUrl, cached.updateUrl);
    EXPECT_EQ(f.graph->shellFacilities().updateUrl(), std::nullopt);
}

TEST(ClientGraph, TerminationSignalStopsTheCoreAndSavesThePreferencesBeforeTheProcessEnds)
{
    GraphFixture f;
    f.load();
    f.addDirectProfile();
    auto init = f.graph->initController();
    f.drive(init);
    ASSERT_TRUE(f.mixedPortOpen());
    // A change that only the exit's own write can carry: the debounced one is 3 s away, and
    // the exit ends within 2 s whatever hangs.
    const QString marker = QStringLiteral("http://marker.example/generate_204");
    f.graph->root().configStates().appSettingProvider().updateState(
        [&marker](model::AppSettingProps settings) {
            settings.testUrl = marker;
            return settings;
        });

    f.graph->root().configStates().networkSettingProvider().updateState([](model::NetworkProps network) {
        network.systemProxy = true;
        return network;
    });
    platform::JsonFileRegistry registry(
        QDir(f.paths.homeDirPath()).filePath(QStringLiteral("registry.json")));
    const auto proxyEnable = [&registry] {
        return platform::stringValue(registry, QString::fromLatin1(platform::system::kInternetSettingsKey),
            QStringLiteral("ProxyEnable"));
    };
    ASSERT_TRUE(f.driveUntil([&] { return proxyEnable() == QStringLiteral("1"); }, 10s));

    platform::TerminationSignals termination(f.graph->windowEvents());
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(f.driveUntil([&] { return !f.exitCodes.empty(); }, 10s));
    EXPECT_EQ(f.exitCodes, std::vector<int> {0});
    // The exit waits for the core's stop only so long; the stop itself was asked for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.mixedPortOpen(); }, 5000)) << "the core is stopped";
    EXPECT_TRUE(f.logLines(QStringLiteral("exit")).contains(QStringLiteral("[APP] exit")))
        << "no step failed";
    QFile saved(f.paths.sharedPreferencesPath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains(marker.toUtf8()));
    EXPECT_EQ(proxyEnable(), QStringLiteral("0")) << "the system proxy is left pointing at a dead port";

    // A second request while or after the exit runs ends nothing twice.
    ASSERT_EQ(::raise(SIGINT), 0);
    f.driveUntil([] { return false; }, 3s);
    EXPECT_EQ(f.exitCodes, std::vector<int> {0});
}

TEST(ClientGraph, TheSystemsAccentBrightnessAndFirstDisplayLanguageAreThereAtStart)
{
    platform::SystemLook look = platform::defaultSystemLook();
    look.accentColor = 0xFF00897Bu;
    look.dark = true;
    // A Chinese display language over an English regional format: the language wins.
    look.displayLanguages = {QStringLiteral("zh-CN"), QStringLiteral("en-US")};
    GraphFixture f(true, {}, look);
    f.load();
    EXPECT_EQ(f.graph->systemColours().accentColor, look.accentColor);
    const auto systemChoice = f.graph->layoutViews().genColorSchemeProvider({false, std::nullopt, true});
    EXPECT_EQ(systemChoice->value().seed, 0xFF00897Bu) << "the theme page's system colour";
    EXPECT_EQ(f.graph->globalState().appState().brightness, model::Brightness::dark);
    EXPECT_EQ(i18n::Localization::instance().defaultLocale(), QStringLiteral("zh_CN"));

    // Where the system gives no accent, the built-in one stands in.
    GraphFixture plain(true, {}, platform::defaultSystemLook());
    EXPECT_EQ(plain.graph->systemColours().accentColor, colour::kDefaultAccentColor);
}

// A start and a stop asked while the core's owner is busy are settled together, and the stop
// wins: nothing failed, and the start tells no port conflict.
TEST(ClientGraph, AStartOvertakenByAStopTellsNothing)
{
    GraphFixture f;
    startWithProxyOff(f);
    f.recordNotices();
    CoreOwner &owner = f.graph->globalState().coreOwner();
    auto busy = owner.applyUser();
    auto starting = f.graph->controller().updateStatus(true);
    auto stopping = f.graph->controller().updateStatus(false);
    f.drive(busy);
    f.drive(starting);
    f.drive(stopping);
    EXPECT_TRUE(f.notices.isEmpty()) << f.notices.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(f.graph->globalState().isStart());
    EXPECT_FALSE(f.mixedPortOpen());
}

// A core brought back after a crash that cannot open the user's port drops the wish to run: it
// is told once, later setting changes say nothing of the port, and once the port is free nothing
// opens it unasked.
TEST(ClientGraph, ABringBackThatCannotOpenTheUsersPortStopsTheProxyOnce)
{
    GraphFixture f;
    f.load();
    f.addDirectProfile();
    auto init = f.graph->initController();
    f.drive(init);
    ASSERT_TRUE(f.graph->globalState().isStart());
    f.recordNotices();
    CoreOwner &owner = f.graph->globalState().coreOwner();

    const qint64 pid = f.corePid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    QTcpServer squatter;
    ASSERT_TRUE(f.driveUntil([&] { return squatter.listen(QHostAddress::LocalHost, quint16(f.mixedPort)); }));
    ASSERT_TRUE(f.driveUntil([&] { return owner.coreIsReady() && owner.idle() && !owner.runningWanted(); }));
    const QString conflict = i18n::appLocalizations().portConflictTip();
    EXPECT_EQ(f.notices.count(conflict), 1) << f.notices.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(f.graph->globalState().isStart());

    f.graph->controller().changeMode(model::Mode::global);
    auto updating = f.graph->controller().updateClashConfig();
    f.drive(updating);
    squatter.close();
    f.graph->controller().changeMode(model::Mode::rule);
    auto again = f.graph->controller().updateClashConfig();
    f.drive(again);
    EXPECT_TRUE(f.driveUntil([&] { return owner.idle(); }));
    EXPECT_EQ(f.notices.count(conflict), 1) << f.notices.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(f.mixedPortOpen()) << "the listener opened without the user asking";
    EXPECT_FALSE(f.graph->globalState().isStart());
}

// While the panel's route holds the core, a switch to another profile shows that profile's
// groups, read from its configuration: neither the route's nor the previous profile's.
TEST(ClientGraph, WhileTheRouteHoldsTheGroupsShownAreTheCurrentProfiles)
{
    GraphFixture f;
    startWithProxyOff(f);
    panel::FallbackProxyService &fallback = f.graph->fallback();
    auto starting = fallback.init({kFallbackLink});
    ASSERT_TRUE(f.drive(starting));

    const QString path = f.paths.getProfilePath(QStringLiteral("2"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("proxies:\n"
               "  - {name: B, type: socks5, server: 127.0.0.1, port: 1}\n"
               "proxy-groups:\n"
               "  - {name: Other, type: select, proxies: [B, DIRECT]}\n"
               "rules:\n"
               "  - MATCH,Other\n");
    file.close();
    model::Profile second;
    second.id = QStringLiteral("2");
    second.label = QStringLiteral("second");
    second.autoUpdate = false;
    auto &configs = f.graph->root().configStates();
    // What the core listed for the first profile, as a core that ran it reported.
    model::ExternalProvider earlier;
    earlier.name = QStringLiteral("first-profile-provider");
    f.graph->root().runTimeStates().providersProvider().set({earlier});
    configs.profilesProvider().setProfile(second);
    configs.currentProfileIdProvider().set(second.id);
    auto applying = f.graph->controller().applyProfile(true);
    f.drive(applying);
    ASSERT_TRUE(fallback.isActive());

    // Read from the file off the event loop, so they come a moment after the apply.
    const auto shownNames = [&] {
        QStringList names;
        for (const model::Group &group : f.graph->root().runTimeStates().groupsProvider().ref()) {
            names << group.name;
        }
        return names;
    };
    const QStringList expected {QStringLiteral("GLOBAL"), QStringLiteral("Other")};
    EXPECT_TRUE(f.driveUntil([&] { return shownNames() == expected; }));
    EXPECT_EQ(shownNames(), expected);
    // The route's core knows none of the second profile's providers, and the first's are not it.
    EXPECT_TRUE(f.graph->root().runTimeStates().providersProvider().ref().isEmpty());
    EXPECT_EQ(f.graph->controller().providersEpoch(), 0U) << "a sync has no core to ask";
}

// A delay test with no core measures nothing: it ends as a timeout, and the log says why.
TEST(ClientGraph, ADelayTestWithNoCoreShowsATimeoutAndLogsWhy)
{
    GraphFixture f;
    f.load();
    f.addDirectProfile();
    ASSERT_EQ(f.graph->globalState().coreOwner().runs(), CoreOwner::Runs::nothing);
    // The profile's arrival clears the delays a moment later: that passes first.
    f.driveUntil([] { return false; }, 2s);
    const QString url = QStringLiteral("https://probe.test");
    auto testing = f.graph->controller().proxyDelayTester().proxyDelayTest(
        model::Proxy {QStringLiteral("A"), QStringLiteral("Socks5"), std::nullopt}, url);
    f.drive(testing);
    auto &delays = f.graph->root().runTimeStates().delayDataSourceProvider();
    const std::pair<QString, QString> measured {url, QStringLiteral("A")};
    EXPECT_TRUE(f.driveUntil([&] { return delays.delayOf(measured) == -1; }, 1s));
    EXPECT_EQ(delays.delayOf(measured), -1) << "shown as a timeout, not as never tested";
    EXPECT_EQ(
        f.diagnosticLines(QStringLiteral("Delay test failed for A: no core runs a configuration")).size(), 1);
}

} // namespace

#include "ClientGraphTest.moc"
