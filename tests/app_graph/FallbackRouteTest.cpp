// The panel's temporary fallback route beside the user's own proxy, on the whole client: the
// stand-in core over loopback TCP and a panel on loopback whose API hosts answer only through a
// local proxy.
#include "GraphFixture.h"

#include "../platform_http/FakeHttpServer.h"
#include "app/AppController.h"
#include "app/CoreOwner.h"
#include "i18n/AppLocalizations.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/routing/FallbackProxyService.h"
#include "panel/state/UserNotifier.h"
#include "ui/panel/auth/V2boardStartupPage.h"

#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

const QString kRouteUrl = panel::FallbackProxyService::proxyUrl();

// The panel: its configuration source (with a fallback link) and its API's health answer. While
// `failing`, configuration downloads fail, as on a flaky network.
class RoutePanel {
public:
    RoutePanel()
    {
        server.setHandler([this](const QByteArray &head) {
            const QByteArray target = head.split(' ').value(1);
            if (target.startsWith("/config.json")) {
                if (failing) {
                    return vantrel::test::FakeAnswer::text("busy", 503);
                }
                const model::Json config {{"panel_type", "v2board"},
                    {"hosts", model::Json::array({server.url(QStringLiteral("/api/v1")).toStdString()})},
                    {"fallback_proxies", model::Json::array({kFallbackLink.toStdString()})}};
                return vantrel::test::FakeAnswer::json(QByteArray::fromStdString(config.dump()));
            }
            if (target.endsWith("/guest/comm/config")) {
                auto answer = healthFails
                    ? vantrel::test::FakeAnswer::text("busy", 503)
                    : vantrel::test::FakeAnswer::json(R"({"data":{"is_email_verify":0}})");
                answer.delay = healthDelay;
                return answer;
            }
            return vantrel::test::FakeAnswer::text("missing", 404);
        });
    }
    QString url(const QString &path) const { return server.url(path); }

    bool failing = false;
    // Health asks made meanwhile are answered with a failure, as by a panel that is busy.
    bool healthFails = false;
    // Health answers wait this long on the panel's own clock, which only the test moves.
    std::optional<async::Duration> healthDelay;
    async::VirtualClock clock;
    vantrel::test::FakeHttpServer server {clock};
};

QByteArray runtimeFile(GraphFixture &f)
{
    QFile file(f.paths.configFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool listens(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(2000);
}

// The panel's health answer fetched through a local HTTP proxy; empty when it fails.
QByteArray fetchThrough(GraphFixture &f, int port, const QString &url)
{
    QNetworkAccessManager network;
    network.setProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), static_cast<quint16>(port)));
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url)));
    f.driveUntil([reply] { return reply->isFinished(); }, 10s);
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    delete reply;
    return body;
}

QStringList groupNames(GraphFixture &f)
{
    QStringList names;
    for (const auto &group : f.graph->root().runTimeStates().groupsProvider().value()) {
        names << group.name;
    }
    return names;
}

// The road the panel's requests take now: a local proxy, or none for direct.
std::optional<QString> panelRoad(GraphFixture &f)
{
    return f.graph->user().resolveApiProxyRoute().proxyUrl;
}

// The client with a direct profile, its panel reached only through a local proxy.
struct RouteFixture {
    explicit RouteFixture(bool autoRun)
    {
        f.configSources = {{panel.url(QStringLiteral("/config.json")), std::nullopt}};
        f.directPanelBlocked = true;
        f.recordNotices();
        f.load();
        f.addDirectProfile();
        f.graph->root().configStates().appSettingProvider().updateState(
            [autoRun](model::AppSettingProps settings) {
                settings.autoRun = autoRun;
                return settings;
            });
    }
    // The start-up page as the shell opens it, started after the first frame.
    ui::panel::V2boardStartupPage &openStartupPage()
    {
        page = std::make_unique<ui::panel::V2boardStartupPage>(
            ui::panel::AuthScreenContext {f.graph->panelConfig(), f.graph->user(), f.graph->controller(),
                f.graph->root(), f.clock, &f.graph->panelStorage(), nullptr, nullptr, {}, false},
            [] { return new QLabel(QStringLiteral("home")); });
        page->resize(900, 600);
        page->show();
        page->start();
        return *page;
    }
    // Started with the proxy off, the panel reached through the fallback route.
    void onTheRoute()
    {
        auto init = f.graph->initController();
        f.drive(init);
        ASSERT_FALSE(f.proxyShownRunning());
        auto loading = f.graph->panelConfig().loadConfig(true, 1);
        ASSERT_TRUE(f.driveUntil([&] { return loading.isReady(); }, 30s));
        ASSERT_TRUE(f.graph->fallback().isActive());
        ASSERT_EQ(f.graph->panelConfig().state().activeProxyUrl, kRouteUrl);
    }
    // The panel on its route, then the user's proxy started over it.
    void runningOverTheRoute()
    {
        ASSERT_NO_FATAL_FAILURE(onTheRoute());
        auto starting = f.graph->controller().updateStatus(true);
        f.drive(starting);
        ASSERT_TRUE(f.proxyShownRunning());
    }
    QString health() const { return panel.url(QStringLiteral("/api/v1/guest/comm/config")); }

    RoutePanel panel;
    GraphFixture f;
    std::unique_ptr<ui::panel::V2boardStartupPage> page;
};

} // namespace

// The panel's route as the client's own core owner runs it: its configuration on 17890 through
// the links it keeps, its end giving the core back the user's configuration, and links that give
// no proxy, or a taken port, leaving it down.
TEST(FallbackRouteBesideTheProxy, TheRouteRunsOnItsPortThroughItsLinksAndEndsOnTheUsersConfiguration)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    auto init = f.graph->initController();
    f.drive(init);
    ASSERT_FALSE(f.proxyShownRunning());
    panel::FallbackProxyService &fallback = f.graph->fallback();
    const QString users = QStringLiteral("mixed-port: %1").arg(f.mixedPort);

    auto starting = fallback.init({QStringLiteral("  ") + kFallbackLink + QStringLiteral(" "), QString()});
    EXPECT_TRUE(f.drive(starting));
    EXPECT_TRUE(fallback.isActive());
    EXPECT_EQ(fallback.links(), QStringList {kFallbackLink});
    const QByteArray route = runtimeFile(f);
    EXPECT_TRUE(route.startsWith("mixed-port: 17890")) << route.toStdString();
    EXPECT_TRUE(route.contains("FallbackAuto")) << route.toStdString();
    EXPECT_TRUE(route.contains("MATCH,FallbackAuto")) << route.toStdString();
    EXPECT_FALSE(fetchThrough(f, panel::FallbackProxyService::kPort, r.health()).isEmpty());
    EXPECT_FALSE(listens(f.mixedPort));
    EXPECT_EQ(groupNames(f), QStringList({QStringLiteral("GLOBAL"), QStringLiteral("Proxy")}));

    // Links that give no proxy end the route, as its stop would.
    for (const QStringList &links : {QStringList {QStringLiteral(" "), QString()},
             QStringList {QStringLiteral("vmess://not-base64"), QStringLiteral("http://example.test")}}) {
        SCOPED_TRACE(links.join(u'|').toStdString());
        auto again = fallback.reinit();
        ASSERT_TRUE(f.drive(again));
        auto refused = fallback.init(links);
        EXPECT_FALSE(f.drive(refused));
        EXPECT_FALSE(fallback.isActive());
        EXPECT_FALSE(fallback.isWanted());
        EXPECT_FALSE(listens(panel::FallbackProxyService::kPort));
        const QByteArray back = runtimeFile(f);
        EXPECT_TRUE(back.contains(users.toUtf8())) << back.toStdString();
        EXPECT_FALSE(back.contains("FallbackAuto"));
        EXPECT_EQ(fallback.links(), QStringList {kFallbackLink}) << "the links stay for a later start";
    }

    // With its port taken the route does not run, and never on the user's port.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, panel::FallbackProxyService::kPort));
    auto blocked = fallback.reinit();
    EXPECT_FALSE(f.drive(blocked));
    EXPECT_FALSE(fallback.isActive());
    EXPECT_FALSE(listens(f.mixedPort));
    EXPECT_FALSE(f.proxyShownRunning());
    taken.close();
    auto stopping = fallback.stop();
    f.drive(stopping);
    EXPECT_FALSE(listens(panel::FallbackProxyService::kPort));
    EXPECT_TRUE(runtimeFile(f).contains(users.toUtf8()));
}

// An auto-run start whose panel answers only through a proxy: the start-up page's load and its
// retries go through the user's running proxy and never move its listener.
TEST(FallbackRouteBesideTheProxy, AutoRunKeepsTheUsersPortThroughTheStartUpPagesLoadAndRetries)
{
    RouteFixture r(true);
    r.panel.failing = true;
    GraphFixture &f = r.f;
    panel::FallbackProxyService &fallback = f.graph->fallback();
    auto init = f.graph->initController();
    auto &page = r.openStartupPage();

    QStringList faults;
    int retries = 0;
    auto lastPortCheck = f.clock.now();
    const auto watch = [&] {
        // The panel answers again once the page has had to try again.
        retries = std::max(retries, page.retryCount());
        if (retries >= 1) {
            r.panel.failing = false;
        }
        if (fallback.isActive()) {
            faults << QStringLiteral("the fallback route is up");
        }
        if (runtimeFile(f).contains("FallbackAuto")) {
            faults << QStringLiteral("config.yaml holds the temporary configuration");
        }
        if (f.proxyShownRunning() && f.clock.now() - lastPortCheck >= 500ms) {
            lastPortCheck = f.clock.now();
            if (!listens(f.mixedPort)) {
                faults << QStringLiteral("shown running while the user's port does not listen");
            }
        }
    };
    const bool settled = f.driveUntil(
        [&] {
            watch();
            return init.isReady() && !page.startupBusy() && f.graph->panelConfig().state().config != nullptr;
        },
        60s);
    faults.removeDuplicates();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    ASSERT_TRUE(settled);
    // The failed downloads made the page try again.
    EXPECT_GE(retries, 1);

    const panel::ConfigState &state = f.graph->panelConfig().state();
    EXPECT_FALSE(state.offlineMode);
    EXPECT_EQ(state.activeProxyUrl, QStringLiteral("socks5://127.0.0.1:%1").arg(f.mixedPort));
    EXPECT_TRUE(f.proxyShownRunning());
    EXPECT_TRUE(listens(f.mixedPort));
    EXPECT_FALSE(listens(panel::FallbackProxyService::kPort));
    EXPECT_FALSE(fetchThrough(f, f.mixedPort, r.health()).isEmpty());
    const QByteArray file = runtimeFile(f);
    EXPECT_TRUE(file.contains(QStringLiteral("mixed-port: %1").arg(f.mixedPort).toUtf8()))
        << file.toStdString();
}

// The proxy starting while the panel is offline reloads the panel's configuration; that load goes
// through the proxy that just started, not through a route that would take its port.
TEST(FallbackRouteBesideTheProxy, TheReloadWhenTheProxyStartsWhileOfflineGoesThroughTheProxy)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    auto init = f.graph->initController();
    f.drive(init);
    // A subscription refresh's load while the route may not be started: offline.
    auto loading = f.graph->panelConfig().loadConfig(false, 1);
    ASSERT_TRUE(f.driveUntil([&] { return loading.isReady(); }, 30s));
    ASSERT_TRUE(f.graph->panelConfig().state().offlineMode);

    auto starting = f.graph->controller().updateStatus(true);
    f.drive(starting);
    ASSERT_TRUE(f.driveUntil([&] { return !f.graph->panelConfig().state().offlineMode; }, 30s));
    // The apply the start asked for, and the route refresh after it.
    f.driveUntil([&] { return false; }, 3s);

    EXPECT_EQ(f.graph->panelConfig().state().activeProxyUrl,
        QStringLiteral("socks5://127.0.0.1:%1").arg(f.mixedPort));
    EXPECT_FALSE(f.graph->fallback().isActive());
    EXPECT_FALSE(runtimeFile(f).contains("FallbackAuto"));
    EXPECT_TRUE(f.proxyShownRunning());
    EXPECT_TRUE(listens(f.mixedPort));
    EXPECT_FALSE(fetchThrough(f, f.mixedPort, r.health()).isEmpty());
}

// Sign-in's apply of the user's profile while the proxy is off and the panel is on its route: the
// core takes the user's configuration, the user's port does not stay open behind a dashboard that
// shows the proxy stopped, and the panel keeps a road the client holds.
TEST(FallbackRouteBesideTheProxy, AnApplyWithTheProxyOffLeavesNoPortOfTheUsersOpenAndKeepsThePanelsRoad)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    r.onTheRoute();
    panel::FallbackProxyService &fallback = f.graph->fallback();

    auto applying = f.graph->controller().applyProfile(true);
    f.drive(applying);
    f.driveUntil([&] { return false; }, 3s);

    EXPECT_FALSE(f.proxyShownRunning());
    EXPECT_FALSE(listens(f.mixedPort)) << "the core listens on the user's port while the proxy shows stopped";
    EXPECT_TRUE(fallback.isActive());
    EXPECT_EQ(f.graph->panelConfig().state().activeProxyUrl, kRouteUrl);
    EXPECT_FALSE(fetchThrough(f, panel::FallbackProxyService::kPort, r.health()).isEmpty());
    // What the proxies page, the node tile and the tray list stays the user's.
    EXPECT_EQ(groupNames(f), QStringList({QStringLiteral("GLOBAL"), QStringLiteral("Proxy")}));
    // Also when the core itself asks for the groups to be read again, as after a delay answer.
    auto testing = f.graph->globalState().coreController().getDelay(
        QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("Fallback"));
    f.drive(testing);
    f.driveUntil([&] { return false; }, 10s);
    EXPECT_EQ(groupNames(f), QStringList({QStringLiteral("GLOBAL"), QStringLiteral("Proxy")}));

    // The route's end puts back what the apply wrote, not what was there before it.
    const QString users = QStringLiteral("mixed-port: %1").arg(f.mixedPort);
    auto stopping = fallback.stop();
    f.drive(stopping);
    const QByteArray restored = runtimeFile(f);
    EXPECT_TRUE(restored.contains(users.toUtf8())) << restored.toStdString();
    EXPECT_FALSE(listens(f.mixedPort));
}

// While the route holds the core, a delay test of a node shown (a card's indicator, a group's
// test) asks nothing of the route's core, which knows none of the user's nodes: each test ends as
// a timeout, and the log says it was not measured and why.
TEST(FallbackRouteBesideTheProxy, ADelayTestWhileTheRouteHoldsAsksNothingOfTheRoutesCore)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    ASSERT_NO_FATAL_FAILURE(r.onTheRoute());
    AppController &controller = f.graph->controller();
    const model::Group *shown = model::getGroup(controller.coreGroups(), QStringLiteral("Proxy"));
    ASSERT_NE(shown, nullptr) << "the user's group is shown while the route holds";
    const QString url = controller.getRealTestUrl(std::nullopt);
    const auto delayOf = [&](const QString &name) {
        return f.graph->globalState().appState().delayMap.value(url).value(name);
    };

    for (const model::Proxy &proxy : shown->all) {
        auto testing = controller.proxyDelayTester().proxyDelayTest(proxy, std::nullopt);
        f.drive(testing);
    }
    auto groupTest = controller.groupDelayTest().delayTest(
        QList<model::Proxy>(shown->all.begin(), shown->all.end()), std::nullopt);
    f.drive(groupTest);
    // Past the window in which results are gathered before they are shown.
    f.driveUntil([] { return false; }, 2s);

    for (const model::Proxy &proxy : shown->all) {
        EXPECT_EQ(delayOf(proxy.name), std::optional<qint64>(-1)) << proxy.name.toStdString();
        EXPECT_FALSE(f.diagnosticLines(QStringLiteral("Delay test failed for ") + proxy.name
                          + QStringLiteral(": the core runs the panel's route"))
                         .isEmpty())
            << proxy.name.toStdString();
    }
    EXPECT_TRUE(f.graph->fallback().isActive());
}

// An apply the core refuses (the user's port is taken) leaves the route holding the core and the
// panel's road through it.
TEST(FallbackRouteBesideTheProxy, AFailedApplyLeavesTheRouteAsItWas)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    r.onTheRoute();
    panel::FallbackProxyService &fallback = f.graph->fallback();
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, static_cast<quint16>(f.mixedPort)));

    auto applying = f.graph->controller().applyProfile(true);
    f.drive(applying);

    EXPECT_TRUE(fallback.isActive()) << "the core still runs the route's configuration";
    EXPECT_TRUE(listens(panel::FallbackProxyService::kPort));
    EXPECT_FALSE(fetchThrough(f, panel::FallbackProxyService::kPort, r.health()).isEmpty());
    taken.close();
    // Ending the route later closes its listener and gives the core the user's configuration.
    auto stopping = fallback.stop();
    f.drive(stopping);
    EXPECT_FALSE(listens(panel::FallbackProxyService::kPort));
    EXPECT_FALSE(runtimeFile(f).contains("FallbackAuto"));
}

// Live settings changes while the route holds the core are kept for the next apply: sent now, the
// user's ports would move the route's listener away.
TEST(FallbackRouteBesideTheProxy, LiveSettingsChangesWhileTheRouteHoldsLeaveItsListener)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    r.onTheRoute();
    auto &patch = f.graph->root().configStates().patchClashConfigProvider();
    const struct {
        const char *name;
        std::function<void(model::ClashConfig &)> change;
    } cases[] = {
        {"outbound mode", [](model::ClashConfig &c) { c.mode = model::Mode::global; }},
        {"IPv6", [](model::ClashConfig &c) { c.ipv6 = !c.ipv6; }},
        {"LAN access", [](model::ClashConfig &c) { c.allowLan = !c.allowLan; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        patch.updateState([&c](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
            model::ClashConfig next = config;
            c.change(next);
            return next;
        });
        // Past the update's debounce.
        f.driveUntil([&] { return false; }, 2s);
        EXPECT_TRUE(f.graph->fallback().isActive());
        EXPECT_TRUE(listens(panel::FallbackProxyService::kPort));
        EXPECT_FALSE(listens(f.mixedPort));
    }
    EXPECT_FALSE(fetchThrough(f, panel::FallbackProxyService::kPort, r.health()).isEmpty());

    // The next apply carries the stored settings; nothing of it is refused.
    auto applying = f.graph->controller().applyProfile(true);
    f.drive(applying);
    EXPECT_TRUE(f.notices.isEmpty()) << f.notices.join(u'\n').toStdString();
    auto stopping = f.graph->fallback().stop();
    f.drive(stopping);
    const QByteArray file = runtimeFile(f);
    EXPECT_TRUE(file.contains("mode: \"global\"")) << file.toStdString();
}

// A route start and a full apply asked for together are settled one after the other: the apply
// is carried by the user's next hand-over, and the route keeps the core meanwhile. While the proxy
// runs, the route waits and the apply is handed over at once.
TEST(FallbackRouteBesideTheProxy, AnApplyDuringARouteStartIsCarriedByTheNextHandOver)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    r.onTheRoute();
    panel::FallbackProxyService &fallback = f.graph->fallback();
    auto stopping = fallback.stop();
    f.drive(stopping);
    ASSERT_FALSE(fallback.isActive());
    // The profile gains a rule; only an apply brings it to the runtime file.
    QFile profile(f.paths.getProfilePath(QStringLiteral("1")));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write("proxies:\n"
                  "  - {name: A, type: socks5, server: 127.0.0.1, port: 1}\n"
                  "proxy-groups:\n"
                  "  - {name: Proxy, type: select, proxies: [DIRECT, A]}\n"
                  "rules:\n"
                  "  - DOMAIN,applied.example,DIRECT\n"
                  "  - MATCH,DIRECT\n");
    profile.close();

    auto starting = fallback.init({kFallbackLink});
    auto applying = f.graph->controller().applyProfile(true);
    EXPECT_TRUE(f.drive(starting));
    f.drive(applying);
    EXPECT_TRUE(fallback.isActive());
    EXPECT_TRUE(runtimeFile(f).contains("FallbackAuto"));
    EXPECT_TRUE(f.notices.isEmpty()) << f.notices.join(u'\n').toStdString();

    // The panel answers directly again: the route ends, and the user's configuration comes back
    // with the rule the apply asked for.
    auto ending = fallback.stop();
    f.drive(ending);
    const QByteArray file = runtimeFile(f);
    EXPECT_TRUE(file.contains("applied.example")) << file.toStdString();
    EXPECT_FALSE(file.contains("FallbackAuto"));
    EXPECT_FALSE(listens(panel::FallbackProxyService::kPort));

    // With the proxy running the route waits for its stop, and nothing else hands the user's
    // configuration over: the apply's own hand-over brings the new rule.
    auto startingProxy = f.graph->controller().updateStatus(true);
    f.drive(startingProxy);
    ASSERT_TRUE(f.proxyShownRunning());
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write("proxies:\n"
                  "  - {name: A, type: socks5, server: 127.0.0.1, port: 1}\n"
                  "proxy-groups:\n"
                  "  - {name: Proxy, type: select, proxies: [DIRECT, A]}\n"
                  "rules:\n"
                  "  - DOMAIN,again.example,DIRECT\n"
                  "  - MATCH,DIRECT\n");
    profile.close();
    auto routing = fallback.init({kFallbackLink});
    auto again = f.graph->controller().applyProfile(true);
    EXPECT_FALSE(f.drive(routing));
    f.drive(again);
    EXPECT_TRUE(f.proxyShownRunning());
    EXPECT_FALSE(fallback.isActive());
    const QByteArray now = runtimeFile(f);
    EXPECT_TRUE(now.contains("again.example")) << now.toStdString();
    EXPECT_FALSE(fetchThrough(f, f.mixedPort, r.health()).isEmpty());
    EXPECT_TRUE(f.notices.isEmpty()) << f.notices.join(u'\n').toStdString();
}

// The start-up page's first load, opened before the client has started its core (proxy off): the
// route it asks for waits for the core's set-up instead of being refused, and the panel comes
// online through it.
TEST(FallbackRouteBesideTheProxy, TheStartUpPagesRouteWaitsForTheCoresSetUp)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    panel::FallbackProxyService &fallback = f.graph->fallback();
    auto &page = r.openStartupPage();
    // The route is asked for while no core is set up.
    ASSERT_TRUE(f.driveUntil([&] { return fallback.isWanted(); }, 10s));
    EXPECT_FALSE(f.graph->globalState().coreOwner().coreIsReady());
    auto init = f.graph->initController();
    ASSERT_TRUE(f.driveUntil(
        [&] {
            return init.isReady() && !page.startupBusy() && f.graph->panelConfig().state().config != nullptr;
        },
        30s));

    const panel::ConfigState &state = f.graph->panelConfig().state();
    EXPECT_FALSE(state.offlineMode) << state.error.value_or(QString()).toStdString();
    EXPECT_EQ(state.activeProxyUrl, kRouteUrl);
    EXPECT_TRUE(fallback.isActive());
    EXPECT_EQ(page.retryCount(), 0);
    EXPECT_FALSE(f.proxyShownRunning());
    EXPECT_FALSE(listens(f.mixedPort));
    EXPECT_FALSE(fetchThrough(f, panel::FallbackProxyService::kPort, r.health()).isEmpty());
    EXPECT_TRUE(f.logLines(QStringLiteral("not initialised")).isEmpty());
}

// The panel was raced through the running proxy, so the route never ran: stopping the proxy brings
// the route up for the panel instead of leaving it on the stopped proxy's port.
TEST(FallbackRouteBesideTheProxy, StoppingTheProxyBringsTheRouteUpForAPanelRacedThroughIt)
{
    RouteFixture r(true);
    GraphFixture &f = r.f;
    auto init = f.graph->initController();
    f.drive(init);
    ASSERT_TRUE(f.proxyShownRunning());
    auto loading = f.graph->panelConfig().loadConfig(false, 1);
    ASSERT_TRUE(f.driveUntil([&] { return loading.isReady(); }, 30s));
    ASSERT_EQ(f.graph->panelConfig().state().activeProxyUrl,
        QStringLiteral("socks5://127.0.0.1:%1").arg(f.mixedPort));

    auto stopping = f.graph->controller().updateStatus(false);
    f.drive(stopping);
    EXPECT_FALSE(f.proxyShownRunning());
    EXPECT_TRUE(f.graph->fallback().isActive());
    EXPECT_EQ(panelRoad(f), kRouteUrl);
    EXPECT_FALSE(fetchThrough(f, panel::FallbackProxyService::kPort, r.health()).isEmpty());
    EXPECT_FALSE(listens(f.mixedPort));
}

// A start while the route holds: with the user's port taken the start is refused and told, the
// proxy shows stopped, and the route keeps carrying the panel; with the port free the proxy runs
// on the user's configuration and the panel moves onto it.
TEST(FallbackRouteBesideTheProxy, AStartWhileTheRouteHoldsRunsTheUsersConfigurationOrIsRefusedAndTold)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    r.onTheRoute();
    {
        QTcpServer taken;
        ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, static_cast<quint16>(f.mixedPort)));
        auto starting = f.graph->controller().updateStatus(true);
        f.drive(starting);
        f.driveUntil([&] { return false; }, 2s);
        EXPECT_FALSE(f.proxyShownRunning());
        EXPECT_FALSE(f.graph->globalState().coreOwner().runningWanted());
        EXPECT_TRUE(f.notices.contains(i18n::appLocalizations().portConflictTip()))
            << f.notices.join(u'\n').toStdString();
        EXPECT_TRUE(f.graph->fallback().isActive());
        EXPECT_EQ(panelRoad(f), kRouteUrl);
        EXPECT_FALSE(fetchThrough(f, panel::FallbackProxyService::kPort, r.health()).isEmpty());
    }
    auto starting = f.graph->controller().updateStatus(true);
    f.drive(starting);
    f.driveUntil([&] { return false; }, 2s);
    EXPECT_TRUE(f.proxyShownRunning());
    EXPECT_FALSE(runtimeFile(f).contains("FallbackAuto"));
    EXPECT_FALSE(fetchThrough(f, f.mixedPort, r.health()).isEmpty());
    EXPECT_FALSE(listens(panel::FallbackProxyService::kPort));
    EXPECT_EQ(panelRoad(f), QStringLiteral("socks5://127.0.0.1:%1").arg(f.mixedPort));
}

// A crash while the proxy runs and the panel needs the route: the restart brings the proxy back on
// the user's configuration, never on the route's.
TEST(FallbackRouteBesideTheProxy, ACrashRestartBringsTheProxyBackOnTheUsersConfiguration)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    ASSERT_NO_FATAL_FAILURE(r.runningOverTheRoute());
    const qint64 pid = f.corePid();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(f.driveUntil([&] { return !f.proxyShownRunning(); }, 10s));
    ASSERT_TRUE(f.driveUntil([&] { return f.proxyShownRunning() && f.corePid() != pid; }, 30s));
    f.driveUntil([&] { return false; }, 2s);
    EXPECT_TRUE(f.proxyShownRunning());
    const QByteArray file = runtimeFile(f);
    EXPECT_FALSE(file.contains("FallbackAuto")) << file.toStdString();
    EXPECT_FALSE(fetchThrough(f, f.mixedPort, r.health()).isEmpty());
    EXPECT_FALSE(listens(panel::FallbackProxyService::kPort));
    EXPECT_EQ(groupNames(f), QStringList({QStringLiteral("GLOBAL"), QStringLiteral("Proxy")}));
}

// A route start called off before it finished leaves the core and config.yaml on the user's
// configuration, and a later start of the route is not taken as already done.
TEST(FallbackRouteBesideTheProxy, ARouteStartCalledOffLeavesTheUsersConfigurationAndALaterStartWorks)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    auto init = f.graph->initController();
    f.drive(init);
    panel::FallbackProxyService &fallback = f.graph->fallback();
    auto starting = fallback.init({kFallbackLink});
    auto stopping = fallback.stop();
    EXPECT_FALSE(f.drive(starting));
    f.drive(stopping);
    EXPECT_FALSE(fallback.isActive());
    EXPECT_FALSE(listens(panel::FallbackProxyService::kPort));
    EXPECT_TRUE(runtimeFile(f).contains(QStringLiteral("mixed-port: %1").arg(f.mixedPort).toUtf8()));
    EXPECT_FALSE(runtimeFile(f).contains("FallbackAuto"));

    auto again = fallback.init({kFallbackLink});
    EXPECT_TRUE(f.drive(again));
    EXPECT_TRUE(listens(panel::FallbackProxyService::kPort));
}

// The route cannot come back when the proxy stops (its port is taken): the panel is not left on a
// road that the client does not hold.
TEST(FallbackRouteBesideTheProxy, ARouteThatCannotComeBackLeavesThePanelOffItsPort)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    ASSERT_NO_FATAL_FAILURE(r.runningOverTheRoute());
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, panel::FallbackProxyService::kPort));
    auto stopping = f.graph->controller().updateStatus(false);
    f.drive(stopping);
    EXPECT_FALSE(f.proxyShownRunning());
    EXPECT_FALSE(f.graph->fallback().isActive());
    EXPECT_NE(f.graph->panelConfig().state().activeProxyUrl, kRouteUrl);
    EXPECT_NE(panelRoad(f), kRouteUrl);
    // Nor on the stopped proxy's port: the panel goes direct, or through something that listens.
    const auto active = f.graph->panelConfig().state().activeProxyUrl;
    EXPECT_TRUE(!active || listens(active->mid(active->lastIndexOf(u':') + 1).toInt()))
        << active->toStdString();
    const auto road = panelRoad(f);
    EXPECT_TRUE(!road || listens(road->mid(road->lastIndexOf(u':') + 1).toInt())) << road->toStdString();
}

// A race through the user's proxy (the one its start asks for, or a load's after a sign-out's
// cleared caches) ends after the proxy stopped and the route could not come back. Whatever it finds
// late, the panel is not put on the stopped proxy's port; a refresh alone does not send it offline
// either.
TEST(FallbackRouteBesideTheProxy, ARaceThroughTheProxyThatEndsAfterItStoppedLeavesThePanelOffItsPort)
{
    constexpr async::Duration kHeld = std::chrono::hours(1);
    for (const bool loading : {false, true}) {
        SCOPED_TRACE(loading ? "a load's race" : "the start's refresh");
        RouteFixture r(false);
        GraphFixture &f = r.f;
        ASSERT_NO_FATAL_FAILURE(r.onTheRoute());
        auto asked = static_cast<std::ptrdiff_t>(r.panel.server.heads().size());
        r.panel.healthDelay = loading ? std::nullopt : std::optional(kHeld);
        auto starting = f.graph->controller().updateStatus(true);
        f.drive(starting);
        ASSERT_TRUE(f.proxyShownRunning());
        std::optional<QCoro::Task<void>> load;
        if (loading) {
            ASSERT_TRUE(f.driveUntil([&] { return !f.graph->panelConfig().routeWorkUnderway(); }, 10s));
            f.graph->panelConfig().clearRuntimeCaches();
            asked = static_cast<std::ptrdiff_t>(r.panel.server.heads().size());
            r.panel.healthDelay = kHeld;
            load.emplace(f.graph->panelConfig().loadConfig(true, 1));
        }
        const auto healthAsked = [&] {
            const auto &heads = r.panel.server.heads();
            return std::any_of(heads.begin() + asked, heads.end(),
                [](const QByteArray &head) { return head.contains("/guest/comm/config"); });
        };
        ASSERT_TRUE(f.driveUntil(healthAsked, 10s)) << "nothing raced through the proxy";

        QTcpServer taken;
        ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, panel::FallbackProxyService::kPort));
        auto stopping = f.graph->controller().updateStatus(false);
        f.drive(stopping);
        ASSERT_FALSE(f.proxyShownRunning());
        ASSERT_TRUE(f.driveUntil([&] { return !f.graph->panelConfig().state().activeProxyUrl; }, 10s));

        r.panel.clock.advance(kHeld);
        f.driveUntil(
            [&] { return !f.graph->panelConfig().routeWorkUnderway() && (!load || load->isReady()); }, 20s);
        const auto &state = f.graph->panelConfig().state();
        if (!loading) {
            EXPECT_FALSE(state.offlineMode) << state.error.value_or(QString()).toStdString();
        }
        const auto active = state.activeProxyUrl;
        EXPECT_TRUE(!active || listens(active->mid(active->lastIndexOf(u':') + 1).toInt()))
            << active->toStdString();
        const auto road = panelRoad(f);
        EXPECT_TRUE(!road || listens(road->mid(road->lastIndexOf(u':') + 1).toInt())) << road->toStdString();
    }
}

// A live setting changed while a route start is under way never reaches the route's listener.
TEST(FallbackRouteBesideTheProxy, ALiveSettingDuringARouteStartLeavesTheRoutesListenerAlone)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    auto init = f.graph->initController();
    f.drive(init);
    auto starting = f.graph->fallback().init({kFallbackLink});
    f.graph->root().configStates().patchClashConfigProvider().updateState(
        [](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
            model::ClashConfig next = config;
            next.allowLan = true;
            return next;
        });
    EXPECT_TRUE(f.drive(starting));
    f.driveUntil([&] { return false; }, 3s);
    EXPECT_TRUE(listens(panel::FallbackProxyService::kPort));
    EXPECT_FALSE(listens(f.mixedPort));
    EXPECT_FALSE(runtimeFile(f).contains("allow-lan: true"));
    EXPECT_TRUE(f.notices.isEmpty()) << f.notices.join(u'\n').toStdString();
}

// The graph goes while the panel's first load waits on the route, which waits on the client's
// start-up: the load and the route end, and nothing of the panel, the route or the core is touched
// after it is gone.
TEST(FallbackRouteBesideTheProxy, TheGraphGoingWhileARouteStartWaitsEndsItQuietly)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    auto init = f.graph->initController();
    auto loading = f.graph->panelConfig().loadConfig(true, 1);
    ASSERT_TRUE(f.driveUntil([&] { return f.graph->fallback().isWanted() || loading.isReady(); }, 10s));
    ASSERT_FALSE(loading.isReady()) << "the load did not wait on the route";
    ASSERT_FALSE(f.graph->fallback().isActive());
    f.graph->globalState().stopUpdateTasks();
    f.graph.reset();
    f.driveUntil([&] { return loading.isReady() && init.isReady(); }, 10s);
    EXPECT_TRUE(loading.isReady());
    EXPECT_TRUE(init.isReady());
    f.driveUntil([&] { return false; }, 2s);
}

namespace {

constexpr async::Duration kHeldRace = std::chrono::hours(1);

// Health answers held from now on; `raced()` tells whether one was asked since.
struct HeldRaces {
    explicit HeldRaces(RoutePanel &panel)
        : panel(panel)
        , asked(static_cast<std::ptrdiff_t>(panel.server.heads().size()))
    {
        panel.healthDelay = kHeldRace;
    }
    bool raced() const
    {
        const auto &heads = panel.server.heads();
        return std::any_of(heads.begin() + asked, heads.end(),
            [](const QByteArray &head) { return head.contains("/guest/comm/config"); });
    }
    // The held answers come, and later ones at once.
    void release()
    {
        panel.healthDelay.reset();
        panel.clock.advance(kHeldRace);
    }
    RoutePanel &panel;
    std::ptrdiff_t asked;
};

} // namespace

// A subscription refresh's load while the proxy runs and the route is down may not start the
// route; its race through the proxy ends after the proxy stopped. That load's answer was for a
// proxy that no longer runs: it neither goes offline nor takes down the route the stop brings up.
TEST(FallbackRouteBesideTheProxy, ARefreshsLoadWithoutTheRouteWhoseRaceEndsOnTheStopLeavesThePanelOnTheRoute)
{
    RouteFixture r(true);
    GraphFixture &f = r.f;
    auto init = f.graph->initController();
    f.drive(init);
    ASSERT_TRUE(f.proxyShownRunning());
    panel::ConfigNotifier &config = f.graph->panelConfig();
    auto first = config.loadConfig(false, 1);
    ASSERT_TRUE(f.driveUntil([&] { return first.isReady() && !config.routeWorkUnderway(); }, 30s));
    ASSERT_EQ(config.state().activeProxyUrl, QStringLiteral("socks5://127.0.0.1:%1").arg(f.mixedPort));

    // Raced afresh, not answered from what the first load found; that race fails once it ends,
    // as a race through a proxy that stops under it may.
    config.clearRuntimeCaches();
    HeldRaces held(r.panel);
    r.panel.healthFails = true;
    auto loading = config.loadConfig(false, 1);
    ASSERT_TRUE(f.driveUntil([&] { return held.raced(); }, 10s)) << "nothing raced through the proxy";
    r.panel.healthFails = false;
    auto stopping = f.graph->controller().updateStatus(false);
    ASSERT_TRUE(f.driveUntil([&] { return !f.proxyShownRunning(); }, 10s));
    f.driveUntil([&] { return loading.isReady(); }, 3s);
    held.release();
    ASSERT_TRUE(f.driveUntil(
        [&] { return loading.isReady() && stopping.isReady() && !config.routeWorkUnderway(); }, 30s));

    const panel::ConfigState &state = config.state();
    EXPECT_FALSE(state.offlineMode) << state.error.value_or(QString()).toStdString();
    EXPECT_TRUE(f.graph->fallback().isActive());
    EXPECT_EQ(state.activeProxyUrl, kRouteUrl);
    EXPECT_EQ(panelRoad(f), kRouteUrl);
    EXPECT_FALSE(fetchThrough(f, panel::FallbackProxyService::kPort, r.health()).isEmpty());
}

// The proxy stops, and starts again while the stop's reactivation races through the route it
// brought back: whatever that race finds, the panel stays on the running proxy and online.
TEST(FallbackRouteBesideTheProxy, AStartDuringTheReactivationsRaceLeavesThePanelOnTheRunningProxy)
{
    RouteFixture r(false);
    GraphFixture &f = r.f;
    ASSERT_NO_FATAL_FAILURE(r.runningOverTheRoute());
    panel::ConfigNotifier &config = f.graph->panelConfig();
    const QString users = QStringLiteral("socks5://127.0.0.1:%1").arg(f.mixedPort);
    ASSERT_TRUE(f.driveUntil([&] { return !config.routeWorkUnderway(); }, 10s));
    ASSERT_EQ(config.state().activeProxyUrl, users);

    // The reactivation's race fails once it ends, as a race through a route that the start took
    // away may.
    config.clearRuntimeCaches();
    HeldRaces held(r.panel);
    r.panel.healthFails = true;
    auto stopping = f.graph->controller().updateStatus(false);
    ASSERT_TRUE(f.driveUntil([&] { return f.graph->fallback().isActive() && held.raced(); }, 20s))
        << "the reactivation did not race through the route";
    r.panel.healthFails = false;
    auto starting = f.graph->controller().updateStatus(true);
    f.drive(starting);
    ASSERT_TRUE(f.proxyShownRunning());
    f.driveUntil([&] { return stopping.isReady(); }, 3s);
    held.release();
    ASSERT_TRUE(f.driveUntil([&] { return stopping.isReady() && !config.routeWorkUnderway(); }, 30s));

    const panel::ConfigState &state = config.state();
    EXPECT_FALSE(state.offlineMode) << state.error.value_or(QString()).toStdString();
    EXPECT_EQ(state.activeProxyUrl, users);
    EXPECT_EQ(panelRoad(f), users);
    EXPECT_TRUE(f.proxyShownRunning());
    EXPECT_FALSE(fetchThrough(f, f.mixedPort, r.health()).isEmpty());
}
