// The panel's first load waiting on its fallback route while the client ends: on the program's
// graph, with the stand-in core and a panel on loopback whose API hosts answer only through a
// local proxy.
#include "../app_graph/GraphFixture.h"

#include "../platform_http/FakeHttpServer.h"
#include "app/AppController.h"
#include "app/CoreOwner.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/routing/FallbackProxyService.h"

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

// The panel: its configuration source, with a fallback link, and its API's health answer, each
// health request counted.
class CountingPanel {
public:
    CountingPanel()
    {
        server.setHandler([this](const QByteArray &head) {
            const QByteArray target = head.split(' ').value(1);
            if (target.startsWith("/config.json")) {
                const model::Json config {{"panel_type", "v2board"},
                    {"hosts", model::Json::array({server.url(QStringLiteral("/api/v1")).toStdString()})},
                    {"fallback_proxies", model::Json::array({kFallbackLink.toStdString()})}};
                return vantrel::test::FakeAnswer::json(QByteArray::fromStdString(config.dump()));
            }
            if (target.endsWith("/guest/comm/config")) {
                ++healthAsked;
                return vantrel::test::FakeAnswer::json(R"({"data":{"is_email_verify":0}})");
            }
            return vantrel::test::FakeAnswer::text("missing", 404);
        });
    }
    QString url(const QString &path) const { return server.url(path); }

    int healthAsked = 0;
    async::VirtualClock clock;
    vantrel::test::FakeHttpServer server {clock};
};

} // namespace

// The client ends (its graph closes the core's owner first) while the panel's first load waits
// on the route, which waits on the start-up, and the user's proxy has started meanwhile: the load
// ends there, and no race goes out through the user's port with the panel's parts about to go.
TEST(RouteEnd, ALoadWaitingOnTheRouteEndsWithTheClientAndRacesNothing)
{
    CountingPanel panel;
    GraphFixture f;
    f.configSources = {{panel.url(QStringLiteral("/config.json")), std::nullopt}};
    f.directPanelBlocked = true;
    f.recordNotices();
    f.load();
    f.addDirectProfile();
    CoreOwner &owner = f.graph->globalState().coreOwner();

    // The load waits on the route, which waits on the start-up that the graph's load began; the
    // proxy starts meanwhile (a start asked from the tray as the client comes up).
    auto loading = f.graph->panelConfig().loadConfig(true, 1);
    ASSERT_TRUE(f.driveUntil([&] { return f.graph->fallback().isWanted() || loading.isReady(); }, 10s));
    ASSERT_FALSE(loading.isReady()) << "the load did not wait on the route";
    auto starting = f.graph->controller().updateStatus(true);
    f.drive(starting);
    ASSERT_TRUE(owner.userProxyRuns());
    ASSERT_FALSE(loading.isReady()) << "the route no longer waits on the start-up";
    const int asked = panel.healthAsked;

    // As the graph's end begins.
    owner.close();
    ASSERT_TRUE(f.driveUntil([&] { return loading.isReady(); }, 10s));
    f.driveUntil([] { return false; }, 2s);
    EXPECT_EQ(panel.healthAsked, asked) << "a race went out through the user's proxy";
    EXPECT_NE(f.graph->panelConfig().state().activeProxyUrl.value_or(QString()).toStdString(),
        QStringLiteral("socks5://127.0.0.1:%1").arg(f.mixedPort).toStdString());
    f.graph->globalState().stopUpdateTasks();
    f.graph.reset();
}
