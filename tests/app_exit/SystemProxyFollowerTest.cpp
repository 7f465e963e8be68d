// The system-proxy follower on the recorded system-proxy setting, with the stand-in core's mixed
// port answering the readiness probe.
#include "../app_run/AppRunFixture.h"

#include "app/SystemProxyFollower.h"
#include "platform/desktop/JsonFileRegistry.h"
#include "platform/system/ProxyChannel.h"
#include "platform/system/SystemProxyController.h"

#include <QFile>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

const QString kKey = QString::fromLatin1(platform::system::kInternetSettingsKey);

// The recorded setting, its channel and controller, and a follower of the harness's proxy state.
struct FollowerRig {
    FollowerRig()
        : registry(h.data.filePath(QStringLiteral("registry.json")))
        , channel(registry, {})
        , controller(h.clock, channel)
    {
    }

    void follow()
    {
        follower = std::make_unique<SystemProxyFollower>(h.global->configViews().proxyStateProvider(),
            &controller, &channel, h.clock, h.services->print());
    }
    std::optional<QString> value(const char *name) const
    {
        return platform::stringValue(registry, kKey, QString::fromLatin1(name));
    }
    bool pointsAt(int port) const
    {
        return value("ProxyEnable") == QStringLiteral("1")
            && value("ProxyServer") == QStringLiteral("127.0.0.1:%1").arg(port);
    }
    int warnings(const QString &text) const { return int(h.logs.count(text)); }
    void setSystemProxy(bool on)
    {
        h.global->root().configStates().networkSettingProvider().updateState([on](model::NetworkProps n) {
            n.systemProxy = on;
            return n;
        });
    }

    AppHarness h;
    platform::JsonFileRegistry registry;
    platform::system::RecordedProxyChannel channel;
    platform::system::SystemProxyController controller;
    std::unique_ptr<SystemProxyFollower> follower;
};

const QString kOverridden = QStringLiteral("[APP] System proxy was overridden, reapplying proxy settings");

TEST(SystemProxyFollower, ClearsAtStartSetsWhileRunningAndUndoesOutsideChangesWithOneWarning)
{
    FollowerRig rig;
    // An earlier run left the system proxy set.
    rig.registry.setValue(kKey, QStringLiteral("ProxyEnable"), QStringLiteral("1"));
    rig.registry.setValue(kKey, QStringLiteral("ProxyServer"), QStringLiteral("127.0.0.1:1234"));
    rig.h.addProfile();
    rig.follow();
    ASSERT_TRUE(rig.h.driveUntil([&] { return rig.value("ProxyEnable") != QStringLiteral("1"); }, 1s));
    EXPECT_FALSE(rig.follower->isWatching());

    auto init = rig.h.controller->init();
    rig.h.drive(init);
    auto start = rig.h.controller->updateStatus(true);
    rig.h.drive(start);
    ASSERT_TRUE(rig.h.driveUntil([&] { return rig.pointsAt(rig.h.mixedPort); }, 5s));
    const QStringList bypass = rig.h.global->config().networkProps.bypassDomain;
    EXPECT_EQ(rig.value("ProxyOverride"), bypass.join(u';'));
    EXPECT_TRUE(rig.follower->isWatching());

    // Two overrides before the setting is seen applied again make one warning. Each is found by
    // the next tick, at most one watch period later; the re-apply itself waits for the real
    // readiness probe of the mixed port.
    const auto overrideAndTick = [&rig](const QString &name, const QString &value) {
        rig.registry.setValue(kKey, name, value);
        rig.h.clock.advance(SystemProxyFollower::kWatchPeriod);
        return QTest::qWaitFor([&rig] { return rig.pointsAt(rig.h.mixedPort); }, 5000);
    };
    EXPECT_TRUE(overrideAndTick(QStringLiteral("ProxyServer"), QStringLiteral("10.0.0.2:8080")));
    EXPECT_TRUE(overrideAndTick(QStringLiteral("ProxyServer"), QStringLiteral("10.0.0.2:8080")));
    EXPECT_EQ(rig.warnings(kOverridden), 1);
    // A check that finds it applied again lets the next override be reported.
    rig.h.clock.advance(SystemProxyFollower::kWatchPeriod);
    EXPECT_TRUE(overrideAndTick(QStringLiteral("ProxyEnable"), QStringLiteral("0")));
    EXPECT_EQ(rig.warnings(kOverridden), 2);
    EXPECT_EQ(rig.value("ProxyOverride"), bypass.join(u';'));

    auto stop = rig.h.controller->updateStatus(false);
    rig.h.drive(stop);
    ASSERT_TRUE(rig.h.driveUntil([&] { return rig.value("ProxyEnable") != QStringLiteral("1"); }, 5s));
    EXPECT_FALSE(rig.follower->isWatching());
}

TEST(SystemProxyFollower, PortZeroOrTheSettingOffClearsAndWatchesNothing)
{
    FollowerRig rig;
    rig.registry.setValue(kKey, QStringLiteral("ProxyEnable"), QStringLiteral("1"));
    rig.registry.setValue(kKey, QStringLiteral("ProxyServer"), QStringLiteral("127.0.0.1:1234"));
    auto &configs = rig.h.global->root().configStates();
    configs.patchClashConfigProvider().updateState([](model::ClashConfig c) {
        c.mixedPort = 0;
        return c;
    });
    rig.h.run().runTimeProvider().set(0);
    rig.follow();
    ASSERT_TRUE(rig.h.driveUntil([&] { return rig.value("ProxyEnable") != QStringLiteral("1"); }, 1s));
    EXPECT_FALSE(rig.follower->isWatching());

    rig.setSystemProxy(false);
    rig.h.driveUntil([] { return false; }, 50ms);
    EXPECT_FALSE(rig.follower->isWatching());
    EXPECT_EQ(rig.warnings(kOverridden), 0);
}

TEST(SystemProxyFollower, AnUnreadableSettingKeepsTheWatcherGoingWithoutReapplying)
{
    FollowerRig rig;
    rig.h.addProfile();
    auto init = rig.h.controller->init();
    rig.h.drive(init);
    auto start = rig.h.controller->updateStatus(true);
    rig.h.drive(start);
    rig.follow();
    ASSERT_TRUE(rig.h.driveUntil([&] { return rig.pointsAt(rig.h.mixedPort); }, 5s));

    QFile broken(rig.h.data.filePath(QStringLiteral("registry.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{not json");
    broken.close();
    const auto generation = rig.controller.generation();
    rig.h.driveUntil([] { return false; }, 10s);
    EXPECT_TRUE(rig.follower->isWatching());
    EXPECT_EQ(rig.controller.generation(), generation) << "no start or stop was asked for";
    EXPECT_EQ(rig.warnings(kOverridden), 0);

    // Gone before an answer: nothing runs into the destroyed follower.
    rig.follower.reset();
    rig.h.driveUntil([] { return false; }, 4s);
    // The run's update tasks hold the controller, which goes before the global state.
    auto stop = rig.h.controller->updateStatus(false);
    rig.h.drive(stop);
}

} // namespace
