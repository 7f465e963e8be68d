// The API route following the user's proxy while the client runs: onto the core's own port when
// the proxy starts, back onto the fallback route (or offline) when it stops.
#include "RoutingHarness.h"

#include <QHostAddress>
#include <QTcpServer>

namespace vantrel::panel::test {
namespace {

using RouteMaintenanceTest = RoutingTest;
using namespace std::chrono_literals;

// Puts the suite's panel back to normal even when an expectation fails half-way.
struct HealthSwitch {
    explicit HealthSwitch(PanelProcess &panel, const char *mode)
        : m_panel(panel)
    {
        m_panel.setSwitch("health", mode);
    }
    ~HealthSwitch() { m_panel.setSwitch("health", "normal"); }
    PanelProcess &m_panel;
};

TEST_F(RouteMaintenanceTest, TheRouteMovesOntoTheUserProxyAndBackWhenItStops)
{
    struct Case {
        const char *name;
        const char *health = "normal";
        bool fallbackPortTaken = false;
    };
    const std::vector<Case> cases {
        {"the fallback comes back"},
        {"no host answers through the fallback", "fail"},
        {"the fallback cannot be started again", "normal", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        directBlocked = true;
        load();
        ASSERT_EQ(notifier().state().activeProxyUrl, kFallbackUrl);

        startUserProxy();
        const auto runtimeUrl = ConfigNotifier::runtimeProxyUrl(userPort, 0);
        ASSERT_TRUE(runtimeUrl);
        auto refresh = notifier().refreshApiRouteForProxy(*runtimeUrl);
        settle(refresh);
        EXPECT_EQ(notifier().state().activeProxyUrl, *runtimeUrl);
        EXPECT_EQ(notifier().state().activeApiUrl, panelUrl(QStringLiteral("/api/v1")));
        EXPECT_TRUE(notifier().state().apiNeedsProxy);
        EXPECT_FALSE(fallback.isActive());

        // Long enough for the remembered race winners to expire, so the hosts are really asked.
        clock().advance(61s);
        HealthSwitch health(panel(), c.health);
        QTcpServer holder;
        if (c.fallbackPortTaken) {
            ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, FallbackProxyService::kPort));
        }
        // The route is still wanted: it takes the core back as the proxy stops.
        stopUserProxy();
        notifier().onRuntimeStateChanged(std::nullopt, 42);
        auto reactivation = notifier().reactivateFallbackProxyIfNeeded();
        settleDriving(reactivation);

        const ConfigState &state = notifier().state();
        if (c.fallbackPortTaken) {
            EXPECT_FALSE(state.activeProxyUrl);
            EXPECT_TRUE(state.apiNeedsProxy) << "still needs a proxy, just has none";
            EXPECT_FALSE(state.offlineMode);
            EXPECT_FALSE(fallback.isActive());
            EXPECT_EQ(runtimeFile(), userConfig);
        } else if (std::string(c.health) == "fail") {
            EXPECT_TRUE(state.offlineMode);
            EXPECT_EQ(state.error, QStringLiteral("API hosts unavailable"));
            EXPECT_FALSE(state.activeProxyUrl);
            EXPECT_FALSE(fallback.isActive());
            EXPECT_EQ(runtimeFile(), userConfig);
            EXPECT_FALSE(portAccepts(FallbackProxyService::kPort));
        } else {
            EXPECT_EQ(state.activeProxyUrl, kFallbackUrl);
            EXPECT_EQ(state.activeApiUrl, panelUrl(QStringLiteral("/api/v1")));
            EXPECT_TRUE(state.apiNeedsProxy);
            EXPECT_TRUE(fallback.isActive());
            EXPECT_TRUE(runtimeFile().startsWith("mixed-port: 17890\n"));
            auto stopping = fallback.stop();
            settle(stopping);
            EXPECT_EQ(runtimeFile(), userConfig);
        }
    }
}

TEST_F(RouteMaintenanceTest, AUserProxyThatReachesNoHostTakesThePanelOffline)
{
    directBlocked = true;
    load();
    ASSERT_TRUE(fallback.isActive());
    auto refresh = notifier().refreshApiRouteForProxy(
        QStringLiteral(" socks5://127.0.0.1:") + QString::number(freePort()) + QStringLiteral(" "));
    settle(refresh);
    const ConfigState &state = notifier().state();
    EXPECT_TRUE(state.offlineMode);
    EXPECT_EQ(state.error, QStringLiteral("API hosts unavailable via runtime proxy"));
    EXPECT_FALSE(fallback.isActive());
    EXPECT_EQ(runtimeFile(), userConfig);
}

TEST_F(RouteMaintenanceTest, ADirectRouteIgnoresTheProxyAndOnlyAnOfflinePanelReloadsWhenItStarts)
{
    bool sourceUp = true;
    ScriptedHttpServer source([&](const QByteArray &) {
        if (!sourceUp) {
            return ScriptedReply {503, "text/plain", "down"};
        }
        const model::Json document {
            {"hosts", model::Json::array({panelUrl(QStringLiteral("/api/v1")).toStdString()})}};
        return ScriptedReply {200, "application/json", QByteArray::fromStdString(document.dump())};
    });
    sources = {{source.url(QStringLiteral("/config.json")), std::nullopt}};
    load();
    const ConfigState online = notifier().state();
    ASSERT_FALSE(online.apiNeedsProxy);

    auto refresh = notifier().refreshApiRouteForProxy(QStringLiteral("socks5://127.0.0.1:1"));
    settle(refresh);
    notifier().onRuntimeStateChanged(std::nullopt, 42);
    auto reactivation = notifier().reactivateFallbackProxyIfNeeded();
    settle(reactivation);
    EXPECT_EQ(notifier().state(), online);
    EXPECT_FALSE(fallback.isActive());
    EXPECT_EQ(runtimeFile(), userConfig);

    // A load marks itself loading before its first network wait, so a start it caused shows at once.
    notifier().onRuntimeStateChanged(42, std::nullopt);
    EXPECT_FALSE(notifier().state().isLoading) << "no reload while online";

    sourceUp = false;
    load();
    ASSERT_TRUE(notifier().state().offlineMode);
    sourceUp = true;
    const auto before = source.targets().size();
    notifier().onRuntimeStateChanged(42, std::nullopt);
    EXPECT_TRUE(notifier().state().isLoading);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notifier().state().isLoading; }, 15000));
    EXPECT_FALSE(notifier().state().offlineMode);
    EXPECT_EQ(source.targets().size() - before, 1u);
}

} // namespace
} // namespace vantrel::panel::test

namespace vantrel::panel::test {
namespace {

TEST(RuntimeProxyUrl, TheMixedPortElseTheSocksPortElseNone)
{
    EXPECT_EQ(ConfigNotifier::runtimeProxyUrl(7890, 7891), QStringLiteral("socks5://127.0.0.1:7890"));
    EXPECT_EQ(ConfigNotifier::runtimeProxyUrl(0, 7891), QStringLiteral("socks5://127.0.0.1:7891"));
    EXPECT_FALSE(ConfigNotifier::runtimeProxyUrl(0, 0));
}

} // namespace
} // namespace vantrel::panel::test
