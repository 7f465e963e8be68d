// The external controller's access key: made when the controller opens, kept
// sealed in the preference file, and carried by every configuration that opens
// the controller, including one opened while the core runs.
#include "AppHarness.h"
#include "app/CoreOwner.h"

#include "protect/DataProtector.h"

#include <QFile>
#include <QRegularExpression>

namespace vantrel::app::test {
namespace {

using model::ExternalControllerStatus;
using model::Json;

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The secret line of the runtime configuration, or nothing.
std::optional<QString> writtenSecret(const AppHarness &h)
{
    static const QRegularExpression line(
        QStringLiteral("^secret: \"?([^\"\\n]*)\"?$"), QRegularExpression::MultilineOption);
    const auto match = line.match(readText(h.paths.configFilePath()));
    return match.hasMatch() ? std::optional(match.captured(1)) : std::nullopt;
}

// A stored configuration as an older version wrote it: no key for the secret.
void seedOneProfile(AppHarness &h, ExternalControllerStatus controller)
{
    model::Profile profile;
    profile.id = QStringLiteral("4");
    model::ClashConfig settings;
    settings.externalController = controller;
    settings.mixedPort = AppHarness::freePort();
    h.seedPreferences(Json {{"config",
        Json {{"profiles", Json::array({profile.toJson()})}, {"currentProfileId", "4"},
            {"patchClashConfig", settings.toJson()}}
            .dump()}});
    h.writeProfileFile(QStringLiteral("4"), validProfile());
}

// Changes the setting and lets the live update that it schedules run.
void setController(AppHarness &h, ExternalControllerStatus status)
{
    h.state->root().config().modify(
        [&](model::Config &c) { c.patchClashConfig.externalController = status; });
    const auto pending
        = [&] { return h.state->debouncer().isPending(model::FunctionTag::updateClashConfig); };
    ASSERT_TRUE(h.settle(pending));
    ASSERT_TRUE(h.settle([&] { return !pending(); }, async::Debouncer<model::FunctionTag>::defaultDuration));
}

// The full apply that a live opening starts: the file, then the core's answer.
void awaitFullApply(AppHarness &h)
{
    ASSERT_TRUE(h.settle([&] { return writtenSecret(h).has_value(); }))
        << h.notices.join(u'\n').toStdString();
    // The indicator's minimum time runs on the virtual clock, from whenever the apply ends.
    ASSERT_TRUE(h.settle([&] {
        h.clock.advance(state::Loading::kMinimumShown);
        return !h.state->appState().loading;
    }));
}

bool opensController(const QString &runtimeConfig)
{
    static const QRegularExpression line(QStringLiteral("^external-controller: \"?127\\.0\\.0\\.1:9090\"?$"),
        QRegularExpression::MultilineOption);
    return line.match(runtimeConfig).hasMatch();
}

TEST(ControllerSecret, OpenControllerGetsASecretKeptSealedAcrossAReload)
{
    AppHarness h;
    seedOneProfile(h, ExternalControllerStatus::open);
    h.build();
    ASSERT_EQ(h.wait(h.state->runService(10)), QString());

    const QString secret = h.state->controllerSecret();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{32}$")).match(secret).hasMatch())
        << secret.toStdString();
    EXPECT_EQ(writtenSecret(h), secret);
    EXPECT_TRUE(opensController(readText(h.paths.configFilePath())));

    // Stored at once, sealed: the preference file never holds it in the clear.
    const QString stored = readText(h.preferencesPath());
    EXPECT_FALSE(stored.contains(secret));
    ASSERT_TRUE(stored.contains(QStringLiteral("controllerSecret")));

    // A later run reads the same key back and writes it again.
    AppServices again(h.clock, h.paths);
    const model::ConfigLoad load = h.wait(again.preferences().loadConfig());
    EXPECT_TRUE(protect::isProtectedText(again.protector(), load.config.controllerSecret.stored));
    EXPECT_EQ(protect::unprotectText(again.protector(), load.config.controllerSecret.stored), secret);
    h.state->root().config().replace(load.config);
    ASSERT_EQ(h.wait(h.state->setupConfig(h.state->config().patchClashConfig,
                  h.state->getSetupState(QStringLiteral("4")), SetupExtras {})),
        QString());
    EXPECT_EQ(writtenSecret(h), secret);
    h.wait(h.state->coreOwner().wantRunning(false));
}

TEST(ControllerSecret, ControllerOpenedWhileTheCoreRunsIsAppliedWithItsSecret)
{
    AppHarness h;
    seedOneProfile(h, ExternalControllerStatus::close);
    h.build();
    h.startCore();
    h.wait(h.state->init());
    h.controller->followConfigChanges();
    h.wait(h.controller->setupClashConfig());
    ASSERT_TRUE(h.state->lastSetupState().has_value()) << h.notices.join(u'\n').toStdString();
    // Closed: no key is made and none is written.
    EXPECT_EQ(writtenSecret(h), std::nullopt);
    EXPECT_TRUE(h.state->config().controllerSecret.isEmpty());
    EXPECT_EQ(h.state->controllerSecret(), QString());

    // The live update cannot carry a key: turning it on applies the profile again.
    setController(h, ExternalControllerStatus::open);
    awaitFullApply(h);
    const QString secret = h.state->controllerSecret();
    ASSERT_EQ(secret.size(), 32);
    EXPECT_EQ(writtenSecret(h), secret);

    // Closed live and opened again: applied again in full, with the kept key.
    setController(h, ExternalControllerStatus::close);
    EXPECT_EQ(h.state->controllerSecret(), QString());
    ASSERT_TRUE(QFile::remove(h.paths.configFilePath()));
    setController(h, ExternalControllerStatus::open);
    awaitFullApply(h);
    EXPECT_EQ(writtenSecret(h), secret);

    // An apply while it is closed writes no key.
    setController(h, ExternalControllerStatus::close);
    h.wait(h.controller->setupClashConfig());
    EXPECT_EQ(writtenSecret(h), std::nullopt);
    EXPECT_FALSE(opensController(readText(h.paths.configFilePath())));
    EXPECT_TRUE(h.notices.isEmpty()) << h.notices.join(u'\n').toStdString();
}

TEST(ControllerSecret, ApplyWithoutAProfileCarriesNoSecretSoTheNextChangeAppliesInFull)
{
    AppHarness h;
    model::ClashConfig settings;
    settings.externalController = ExternalControllerStatus::open;
    settings.mixedPort = AppHarness::freePort();
    h.seedPreferences(Json {{"config", Json {{"patchClashConfig", settings.toJson()}}.dump()}});
    h.build();
    h.startCore();
    h.wait(h.state->init());
    h.controller->followConfigChanges();
    h.wait(h.controller->setupClashConfig());
    const QString written = h.paths.configFilePath();
    ASSERT_EQ(readText(written), QStringLiteral("{}\n")) << h.notices.join(u'\n').toStdString();

    // Any core-settings change now: the live update would open the controller without a
    // secret, so the change goes through a full apply, which writes the file again.
    ASSERT_TRUE(QFile::remove(written));
    // The full apply ends by reloading the groups; a stale list shows when that is done.
    model::Group stale;
    stale.name = QStringLiteral("stale");
    h.state->root().runTimeStates().groupsProvider().set({stale});
    h.state->root().config().modify([](model::Config &c) { c.patchClashConfig.allowLan = true; });
    const auto pending
        = [&] { return h.state->debouncer().isPending(model::FunctionTag::updateClashConfig); };
    ASSERT_TRUE(h.settle(pending));
    ASSERT_TRUE(h.settle([&] { return !pending(); }, async::Debouncer<model::FunctionTag>::defaultDuration));
    EXPECT_TRUE(h.settle([&] { return QFile::exists(written); })) << "sent live, without a secret";
    ASSERT_TRUE(h.settle([&] {
        h.clock.advance(std::chrono::milliseconds(100));
        const auto &groups = h.state->root().runTimeStates().groupsProvider().value();
        return groups.empty() || groups.front().name != QStringLiteral("stale");
    }));
    ASSERT_TRUE(h.settle([&] {
        h.clock.advance(state::Loading::kMinimumShown);
        return !h.state->appState().loading;
    }));
}

} // namespace
} // namespace vantrel::app::test
