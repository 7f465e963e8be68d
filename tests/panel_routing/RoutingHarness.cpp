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
    , fallback(*m_core.controller, m_core.paths,
          FallbackRouteHooks {
              [this] {
                  ++setupParamsAsked;
                  return model::SetupParams {model::TextMap {{QStringLiteral("G"), QStringLiteral("P")}}, {}};
              },
              [this] { ++lastSetupForgotten; }})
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
        auto stopping = fallback.stopAndRestore();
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
    fallback.markStopped();
    QFile file(paths().configFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(userConfig);
    file.close();
    auto setup = controller().setupConfig(model::SetupParams {});
    ASSERT_EQ(settle(setup), QString());
    auto listening = controller().startListener();
    ASSERT_TRUE(settle(listening));
}

void RoutingTest::stopUserProxy()
{
    auto stopping = controller().stopListener();
    ASSERT_TRUE(settle(stopping));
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
