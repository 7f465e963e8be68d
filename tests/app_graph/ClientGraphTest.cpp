// The whole client below its window, wired as the program entry wires it.
#include "GraphFixture.h"

#include "platform/desktop/JsonFileRegistry.h"
#include "platform/desktop/TerminationSignals.h"
#include "platform/system/ProxyChannel.h"

#include <QDesktopServices>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <csignal>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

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

    // Each in-memory entry is one line of the diagnostic log, never two.
    for (const QString &part : {routed, connection, printed}) {
        const int entries = int(f.logLines(part).size());
        EXPECT_GE(entries, 1) << part.toStdString();
        EXPECT_EQ(f.diagnosticLines(part).size(), entries) << part.toStdString();
    }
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

TEST(ClientGraph, TheUpdatePromptsDownloadButtonReachesTheBrowser)
{
    GraphFixture f;
    f.load();
    BrowserStandIn browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    const auto &openUrl = f.graph->shellFacilities().openUrl;
    ASSERT_TRUE(openUrl) << "without it the button says the address is unavailable";
    EXPECT_TRUE(openUrl(QStringLiteral("https://download.example/client.exe")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(browser.opened, QList<QUrl> {QUrl(QStringLiteral("https://download.example/client.exe"))});
    // The automatic check reads the panel's configuration of this run only; none has been
    // answered here.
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

} // namespace

#include "ClientGraphTest.moc"
