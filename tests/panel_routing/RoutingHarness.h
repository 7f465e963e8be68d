#pragma once

#include "../corelink/CoreLinkFixture.h"
#include "PanelProcess.h"
#include "ScriptedHttpServer.h"
#include "panel/discovery/ConfigService.h"
#include "panel/discovery/DnsTxtService.h"
#include "panel/discovery/DomainRacingService.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/routing/FallbackProxyService.h"
#include "panel/storage/StorageService.h"
#include "platform/DesktopPrefsStore.h"
#include "protect/DataProtector.h"

#include <QByteArray>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantrel::panel::test {

// The proxy address the routing falls back to while the core's own port is used.
inline const QString kFallbackUrl = QStringLiteral("socks5://127.0.0.1:17890");

// Network answers arrive on the real event loop; timers run on the harness's virtual clock, which
// only moves when a test drives it.
template <typename T> T settle(QCoro::Task<T> &task)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 15000)) << "the task did not finish";
    return async::testing::resultOf(task);
}

// Who owns the core, as the panel's routing sees it: the user's configuration (a fixed file) or
// the route's, with one listener, the user's proxy first. The client's own owner is tried on the
// whole graph; here it stands in so that the routing's decisions can be tried on their own.
class HarnessCoreOwner final : public RouteCore {
public:
    HarnessCoreOwner(corelink::CoreController &core, const platform::AppPath &paths)
        : m_core(core)
        , m_paths(paths)
    {
    }

    QCoro::Task<bool> wantRoute(std::optional<RouteConfig> config) override;
    bool routeRuns() const override { return m_routeRuns; }
    bool userProxyRuns() const override { return m_userRuns; }
    QCoro::Task<void> setUserRunning(bool running);

    QByteArray userConfig;
    // How often the core was set up with the user's configuration again.
    int userSetUps = 0;

private:
    QCoro::Task<void> settle();
    QCoro::Task<bool> setUp(QByteArray file, model::SetupParams params);

    corelink::CoreController &m_core;
    const platform::AppPath &m_paths;
    std::optional<RouteConfig> m_wanted;
    std::optional<RouteConfig> m_running;
    bool m_userWanted = false;
    bool m_routeRuns = false;
    bool m_userRuns = false;
};

// A health answer of the panel's guest configuration.
inline ScriptedReply healthReply()
{
    return ScriptedReply {200, "application/json", R"({"data":{"is_email_verify":0}})"};
}

// The client's services for the panel route over one data directory: the stand-in core connected
// and initialised, with the user's own runtime configuration loaded but its proxy not running,
// and the stand-in panel shared by the whole suite.
class RoutingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<PanelProcess>(); }
    static void TearDownTestSuite() { s_panel.reset(); }

    RoutingTest();
    ~RoutingTest() override;

    static PanelProcess &panel() { return *s_panel; }
    static QString panelUrl(const QString &path) { return QString::fromStdString(panel().origin()) + path; }

    // Built on first use, so a test can first choose the sources and resolvers.
    ConfigNotifier &notifier();
    async::VirtualClock &clock() { return m_core.clock; }
    corelink::CoreController &controller() { return *m_core.controller; }
    const platform::AppPath &paths() const { return m_core.paths; }
    platform::DesktopPrefsStore &prefs() { return *m_store; }
    protect::DataProtector &protector() { return *m_protector; }

    // Awaits the task, moving virtual time on while it waits: for retries that sleep.
    template <typename T> T settleDriving(QCoro::Task<T> &task)
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                clock().advance(std::chrono::milliseconds(50));
                return task.isReady();
            },
            15000))
            << "the task did not finish";
        return async::testing::resultOf(task);
    }

    void load(bool allowFallback = true, int maxAttempts = 1);
    QByteArray runtimeFile() const;
    // The user's proxy starts: the user's configuration and its listener take the core.
    void startUserProxy();
    void stopUserProxy();
    bool portAccepts(int port);
    static int freePort();

    // The user's runtime configuration, exactly as it was on disk before any fallback.
    QByteArray userConfig;
    int userPort = 0;
    std::vector<runtime::RemoteConfigSourceEntry> sources;
    std::vector<QString> resolvers;
    // A network where the panel's hosts cannot be reached directly.
    bool directBlocked = false;
    QStringList debugLines;

private:
    corelink::test::LinkHarness m_core;
    std::unique_ptr<protect::DataProtector> m_protector;
    std::unique_ptr<platform::DesktopPrefsStore> m_store;

protected:
    std::unique_ptr<StorageService> storage;
    DomainRacingService sourceRacing;
    DomainRacingService racing;
    HarnessCoreOwner owner;
    FallbackProxyService fallback;

private:
    std::unique_ptr<ConfigService> m_configService;
    std::unique_ptr<DnsTxtService> m_dnsTxt;
    std::unique_ptr<ConfigNotifier> m_notifier;

    static inline std::unique_ptr<PanelProcess> s_panel;
};

} // namespace vantrel::panel::test
