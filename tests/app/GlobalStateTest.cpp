// Start-up of the global state, its clean-up of unowned profile files, and the
// inputs it hands to the core.
#include "AppHarness.h"
#include "app/CoreOwner.h"

#include "runtime/builder/LandingProxy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel::app::test {
namespace {

using model::Json;

// The accent is set between build() and initApp(), so this covers start-up keeping a colour it was
// given earlier while the rest comes from defaults. The last check shows that a start with nothing
// stored does not create a preferences file by itself.
TEST(GlobalStateStartUp, EmptyDataDirectoryRunsOnDefaultsAndWritesNothing)
{
    AppHarness h;
    h.build();
    EXPECT_EQ(h.state->systemColours().accentColor, colour::kDefaultAccentColor) << "before the program's";
    h.state->setSystemColours(colour::SystemColourState {std::nullopt, 0xFF00897Bu});
    h.wait(h.state->initApp(10));
    EXPECT_EQ(h.state->config(), model::Config {});
    EXPECT_FALSE(h.state->startupLoad().corrupt);
    EXPECT_FALSE(h.state->isPre());
    // The 10 handed to initApp comes back as the state's version.
    EXPECT_EQ(h.state->appState().version, 10);
    EXPECT_EQ(h.state->systemColours().accentColor, 0xFF00897Bu) << "start-up keeps the platform's accent";
    EXPECT_FALSE(QFile::exists(h.preferencesPath()));
}

TEST(GlobalStateStartUp, LegacyCoreSettingsAreFoldedInAndRemoved)
{
    AppHarness h;
    // The legacy entry is JSON text held as a string inside the preferences. Its "mixed-port" 7001
    // and "allow-lan" true must turn up in patchClashConfig, first in memory and then in storage;
    // folding them in memory only would lose them once the legacy entry is removed.
    h.seedPreferences(Json {{"clash_config", R"({"mixed-port": 7001, "allow-lan": true})"}});
    h.build();
    h.wait(h.state->initApp(10));
    EXPECT_EQ(h.state->config().patchClashConfig.mixedPort, 7001);
    EXPECT_TRUE(h.state->config().patchClashConfig.allowLan);

    // What the next start finds: the settings under "config", no legacy entry.
    auto stored = h.wait(h.services->preferences().getConfig());
    // An assertion rather than an expectation, because the optional is dereferenced on the next
    // line.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->patchClashConfig.mixedPort, 7001);
    EXPECT_EQ(h.wait(h.services->preferences().getClashConfig()), std::nullopt);
}

TEST(GlobalStateStartUp, UnreadableConfigurationIsKeptAsideAndNoProfileFileIsTouched)
{
    AppHarness h;
    h.seedPreferences(Json {{"config", "{not json"}});
    h.writeProfileFile(QStringLiteral("17"), validProfile());
    h.build();
    // The core is started before initApp so that a core that is not set up, which refuses
    // deletions, cannot be the reason why file 17 survives.
    h.startCore();
    h.wait(h.state->initApp(10));

    EXPECT_TRUE(h.state->startupLoad().corrupt);
    EXPECT_EQ(h.state->config().profiles.size(), 0);
    EXPECT_TRUE(h.logged(QStringLiteral("Stored configuration unreadable")));
    ASSERT_FALSE(h.state->startupLoad().backupPath.isEmpty());
    EXPECT_TRUE(QFile::exists(h.state->startupLoad().backupPath));
    // The clean-up would see the profile as unowned; it must not run at all.
    EXPECT_FALSE(h.state->canShakeStore());
    // A clean-up started by mistake could be waiting on the test clock or on Qt's event queue, so
    // both are moved on before the file is checked. The 200 is the most milliseconds that
    // processEvents may spend.
    h.clock.advance(async::Duration(1000));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(QFile::exists(h.paths.getProfilePath(QStringLiteral("17"))));
}

// Only profile 1 is in the configuration. File 2 and provider directory 3 therefore have no owner
// and must go, while file 1, directory 1, the providers root and the lookalike file must stay.
TEST(GlobalStateStartUp, CleanUpDeletesOnlyWhatNoProfileOwns)
{
    AppHarness h;
    model::Profile owned;
    owned.id = QStringLiteral("1");
    // The configuration is stored as a string of JSON, not as a nested object, hence the inner
    // dump().
    h.seedPreferences(Json {{"config", Json {{"profiles", Json::array({owned.toJson()})}}.dump()}});
    h.writeProfileFile(QStringLiteral("1"), validProfile());
    h.writeProfileFile(QStringLiteral("2"), validProfile());
    const QString providers = h.paths.getProvidersRootPath();
    for (const auto *dir : {"1", "3"}) {
        // mkpath creates the missing parents too. Directory 3 is not empty, so removing it has to
        // take its contents along.
        QDir().mkpath(providers + u'/' + QLatin1String(dir) + QStringLiteral("/proxies"));
    }
    // Its full path names providers: the profiles pass never takes it.
    const QString lookalike = h.paths.profilesPath() + QStringLiteral("/9-providers.yaml");
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, leaving it empty.
    QFile(lookalike).open(QIODevice::WriteOnly);
    h.build();
    h.startCore();
    h.wait(h.state->init());
    h.state->coreOwner().cleanUpStore();
    h.wait(h.state->coreOwner().settle());
    // The clean-up runs once no settle waits.
    ASSERT_TRUE(h.settle([&] { return h.state->coreOwner().idle(); }));

    EXPECT_TRUE(QFile::exists(h.paths.getProfilePath(QStringLiteral("1"))));
    EXPECT_FALSE(QFile::exists(h.paths.getProfilePath(QStringLiteral("2"))));
    EXPECT_TRUE(QFileInfo::exists(providers + QStringLiteral("/1")));
    EXPECT_FALSE(QFileInfo::exists(providers + QStringLiteral("/3")));
    // The root itself stays although one of its children was deleted.
    EXPECT_TRUE(QFileInfo::exists(providers));
    EXPECT_TRUE(QFile::exists(lookalike));
}

// The clean-up asked for at start waits for the core's set-up (a core that is not set up refuses
// every deletion), never runs beside an import, and decides each deletion from the profiles that
// exist when it deletes: a profile imported meanwhile keeps its file.
TEST(GlobalStateStartUp, CleanUpWaitsForTheCoreAndAnImportAndSparesWhatExistsWhenItDeletes)
{
    AppHarness h;
    model::Profile owned;
    owned.id = QStringLiteral("1");
    h.seedPreferences(Json {{"config", Json {{"profiles", Json::array({owned.toJson()})}}.dump()}});
    // Only 1 is configured at the start. File 2 stays unowned to the end, so its loss shows that
    // the clean-up ran; file 4 gains an owner halfway, so its survival shows that ownership was
    // looked up late.
    for (const auto *id : {"1", "2", "4"}) {
        h.writeProfileFile(QString::fromLatin1(id), validProfile());
    }
    h.build();
    // No startCore() comes before this, so the clean-up asked for at start finds no core set up.
    h.wait(h.state->initApp(10));
    const auto exists
        = [&](const char *id) { return QFile::exists(h.paths.getProfilePath(QString::fromLatin1(id))); };
    h.clock.advance(async::Duration(1000));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(exists("2")) << "nothing goes before the core is set up";

    // An import under way (its file is "4") holds the clean-up back.
    auto import = h.state->coreOwner().holdImport();
    // The hold is taken before the core starts. In the other order the clean-up could run as soon
    // as the core is set up, and delete file 4 while no profile owns it.
    h.startCore();
    h.wait(h.state->coreOwner().settle());
    // The core is set up by now, so the hold is what keeps both files on disk.
    EXPECT_TRUE(exists("2"));
    EXPECT_TRUE(exists("4"));

    // The import lands as the current profile; then the clean-up runs.
    model::Profile imported;
    imported.id = QStringLiteral("4");
    // The profile is recorded before the hold is released. With the two swapped, the clean-up
    // could look at the list while 4 is still missing from it and delete its file.
    h.state->root().configStates().profilesProvider().setProfile(imported);
    h.state->root().configStates().currentProfileIdProvider().set(QStringLiteral("4"));
    import.reset();
    // The loss of file 2 proves that the clean-up ran, and idle() that it has finished, so the
    // checks on 1 and 4 do not look too early.
    EXPECT_TRUE(h.settle([&] { return !exists("2") && h.state->coreOwner().idle(); }));
    EXPECT_TRUE(exists("1"));
    EXPECT_TRUE(exists("4"));
    // A pass that broke off after deleting 2 would leave file 4 in place as well, so the log is
    // searched for signs of that.
    EXPECT_FALSE(h.logged(QStringLiteral("not initialised")));
    EXPECT_FALSE(h.logged(QStringLiteral("Profile clean-up stopped")));
}

TEST(GlobalStateStartUp, HeadlessEntryAppliesTheCurrentProfileWithTunOffAndStarts)
{
    AppHarness h;
    model::Profile profile;
    profile.id = QStringLiteral("4");
    model::ClashConfig settings;
    // Tun is stored as enabled, so the "enable: false" expected in the written file must come from
    // the headless entry and not from the settings.
    settings.tun.enable = true;
    settings.mixedPort = AppHarness::freePort();
    h.seedPreferences(Json {{"config",
        Json {{"profiles", Json::array({profile.toJson()})}, {"currentProfileId", "4"},
            {"patchClashConfig", settings.toJson()}}
            .dump()}});
    h.writeProfileFile(QStringLiteral("4"), validProfile());
    h.build();
    EXPECT_EQ(h.wait(h.state->runService(10)), QString());
    EXPECT_TRUE(h.state->isService());
    EXPECT_TRUE(h.state->isStart());
    // A file that cannot be opened gives an empty text, so the two checks below fail with a
    // message.
    const QString runtime = QString::fromUtf8([&] {
        QFile file(h.paths.configFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }());
    EXPECT_TRUE(runtime.contains(QStringLiteral("tun:\n  enable: false"))) << runtime.toStdString();
    EXPECT_TRUE(runtime.contains(QStringLiteral("MATCH,G")));
    // Switches the run off and waits for that before the harness is destroyed.
    h.wait(h.state->coreOwner().wantRunning(false));
}

// The GLOBAL choice is redirected only when a landing proxy is active and the choice is an
// ordinary proxy. " HK " becomes the target for "HK", so outer spaces are dropped first; "direct"
// stays although it is in lower case, and a name that is already a target is not wrapped a second
// time.
TEST(GlobalStateSetup, GlobalChoicePointsAtTheLandingTargetOnlyForOrdinaryProxies)
{
    struct Row {
        const char *name;
        bool landingActive;
        QString global;
        QString expected;
    };
    const QString target = runtime::targetProxyName(QStringLiteral("HK"));
    const std::vector<Row> rows {
        {"ordinary proxy", true, QStringLiteral(" HK "), target},
        {"built-in target", true, QStringLiteral("direct"), QStringLiteral("direct")},
        {"already a target", true, target, target},
        {"no landing proxy", false, QStringLiteral("HK"), QStringLiteral("HK")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new harness for each row keeps an active landing proxy from reaching the next one.
        AppHarness h;
        h.build();
        model::Profile profile;
        profile.id = QStringLiteral("5");
        profile.selectedMap.insertOrAssign(QStringLiteral("GLOBAL"), row.global);
        // A second group that must come through unchanged, to show that the redirection is limited
        // to GLOBAL.
        profile.selectedMap.insertOrAssign(QStringLiteral("G"), QStringLiteral("P"));
        h.state->root().config().modify([&](model::Config &config) {
            config.profiles = {profile};
            config.currentProfileId = profile.id;
        });
        if (row.landingActive) {
            runtime::LandingProxyItem item;
            item.id = runtime::LandingProxyService::createId();
            item.name = QStringLiteral("landing");
            item.host = QStringLiteral("127.0.0.1");
            item.port = 1080;
            // The item is stored before it is made active, so the active id names an item that
            // exists.
            h.state->landingProxies().upsertItem(item);
            h.state->landingProxies().setActiveId(item.id);
        }
        const auto params = h.wait(h.state->getSetupParams());
        EXPECT_EQ(params.selectedMap.value(QStringLiteral("GLOBAL")), row.expected);
        EXPECT_EQ(params.selectedMap.value(QStringLiteral("G")), QStringLiteral("P"));
        EXPECT_EQ(params.testUrl, h.state->config().appSetting.testUrl);
    }
}

// A setting of two spaces counts as blank and gives the fallback name, while " ua/1 " only loses
// its outer spaces. ua() is read straight after each change, so it has to follow the live
// configuration.
TEST(GlobalStateRun, UserAgentFallsBackWhenTheSettingIsBlank)
{
    AppHarness h;
    h.build();
    h.state->root().config().modify(
        [](model::Config &c) { c.patchClashConfig.globalUa = QStringLiteral("  "); });
    EXPECT_EQ(h.state->ua(), QStringLiteral("Dorvik-Client"));
    h.state->root().config().modify(
        [](model::Config &c) { c.patchClashConfig.globalUa = QStringLiteral(" ua/1 "); });
    EXPECT_EQ(h.state->ua(), QStringLiteral("ua/1"));
}

} // namespace
} // namespace vantrel::app::test
