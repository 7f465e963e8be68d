#include "RoutingHarness.h"

#include "panel/routing/RaceClientFactory.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace vantrel::panel::test {

namespace {

QByteArray userAgent()
{
    return QByteArrayLiteral("vantrel-test");
}

} // namespace

RoutingTest::RoutingTest()
    : m_protector(protect::makePlatformProtector(m_core.data.filePath(QStringLiteral("key"))))
    , m_store(std::make_unique<platform::DesktopPrefsStore>(m_core.paths, nullptr))
    , storage(std::make_unique<StorageService>(*m_store, *m_protector, m_core.clock))
    , sourceRacing(m_core.clock, userAgent)
    , racing(m_core.clock, userAgent,
          [this, direct = makeRaceClientFactory(m_core.clock)](const std::optional<QString> &proxyUrl) {
              return directBlocked && !proxyUrl ? nullptr : direct(proxyUrl);
          })
    , owner(*m_core.controller, m_core.paths)
    , fallback(owner)
{
    sources = {{panelUrl(QStringLiteral("/app-config.json")), std::nullopt}};
    resolvers = {panelUrl(QStringLiteral("/resolve"))};
    userPort = freePort();
    userConfig
        = "# the user's own configuration, kept byte for byte\nmixed-port: " + QByteArray::number(userPort)
        + "\nproxies:\n  - {name: P, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: "
          "x}\n"
          "proxy-groups:\n  - {name: G, type: select, proxies: [P]}\nrules:\n  - MATCH,G\n";
    QFile file(paths().configFilePath());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(userConfig);
    file.close();
    owner.userConfig = userConfig;

    auto preload = m_core.service->preload();
    EXPECT_EQ(settle(preload), QString());
    auto init = m_core.service->init(model::InitParams {paths().homeDirPath(), 10});
    EXPECT_TRUE(settle(init));
    auto setup = controller().setupConfig(model::SetupParams {});
    EXPECT_EQ(settle(setup), QString());
}

RoutingTest::~RoutingTest()
{
    // The fallback listener must not outlive the test: the next one needs the port.
    if (fallback.isActive()) {
        auto stopping = fallback.stop();
        settle(stopping);
    }
    // A load saves its configuration without waiting for the write. The store writes one change
    // at a time in order, so once a last write has ended none is left to outlive the store.
    auto drain = m_store->setString(QStringLiteral("vantrel_test_drain"), QStringLiteral("1"));
    settle(drain);
}

ConfigNotifier &RoutingTest::notifier()
{
    if (!m_notifier) {
        m_configService = std::make_unique<ConfigService>(
            m_core.clock, sourceRacing, [this] { return sources; }, userAgent);
        m_dnsTxt = std::make_unique<DnsTxtService>(m_core.clock, resolvers);
        m_notifier = std::make_unique<ConfigNotifier>(ConfigNotifierServices {m_core.clock, *m_configService,
            *m_dnsTxt, racing, *storage, fallback, [this](const QString &line) { debugLines << line; }});
    }
    return *m_notifier;
}

void RoutingTest::load(bool allowFallback, int maxAttempts)
{
    auto loading = notifier().loadConfig(allowFallback, maxAttempts);
    settle(loading);
}

QByteArray RoutingTest::runtimeFile() const
{
    QFile file(paths().configFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void RoutingTest::startUserProxy()
{
    auto starting = owner.setUserRunning(true);
    settle(starting);
    ASSERT_TRUE(owner.userProxyRuns());
}

void RoutingTest::stopUserProxy()
{
    auto stopping = owner.setUserRunning(false);
    settle(stopping);
}

QCoro::Task<bool> HarnessCoreOwner::wantRoute(std::optional<RouteConfig> config)
{
    m_wanted = std::move(config);
    auto settling = settle();
    co_await settling;
    co_return m_wanted &&m_routeRuns;
}

QCoro::Task<void> HarnessCoreOwner::setUserRunning(bool running)
{
    m_userWanted = running;
    auto settling = settle();
    co_await settling;
}

QCoro::Task<bool> HarnessCoreOwner::setUp(QByteArray file, model::SetupParams params)
{
    QFile out(m_paths.configFilePath());
    if (!out.open(QIODevice::WriteOnly)) {
        co_return false;
    }
    out.write(file);
    out.close();
    auto setup = m_core.setupConfig(std::move(params));
    co_return (co_await setup).isEmpty();
}

QCoro::Task<void> HarnessCoreOwner::settle()
{
    const bool routeTarget = m_wanted && !m_userWanted;
    if (m_routeRuns && (!routeTarget || m_running != m_wanted)) {
        auto stopping = m_core.stopListener();
        co_await stopping;
        m_routeRuns = false;
        m_running.reset();
        ++userSetUps;
        auto user = setUp(
            userConfig, model::SetupParams {model::TextMap {{QStringLiteral("G"), QStringLiteral("P")}}, {}});
        co_await user;
    }
    if (m_userRuns && !m_userWanted) {
        auto stopping = m_core.stopListener();
        co_await stopping;
        m_userRuns = false;
    }
    if (routeTarget && !m_routeRuns) {
        if (m_userRuns) {
            auto stopping = m_core.stopListener();
            co_await stopping;
            m_userRuns = false;
        }
        auto route = setUp(m_wanted->yaml, model::SetupParams {model::TextMap {}, m_wanted->testUrl});
        if (co_await route) {
            auto listening = m_core.startListener();
            m_routeRuns = co_await listening;
        }
        if (m_routeRuns) {
            m_running = m_wanted;
        } else {
            ++userSetUps;
            auto user = setUp(userConfig, model::SetupParams {});
            co_await user;
        }
    }
    if (m_userWanted && !m_userRuns) {
        auto user = setUp(userConfig, model::SetupParams {});
        co_await user;
        auto listening = m_core.startListener();
        m_userRuns = co_await listening;
    }
}

bool RoutingTest::portAccepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));
    return socket.waitForConnected(3000);
}

int RoutingTest::freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace vantrel::panel::test
