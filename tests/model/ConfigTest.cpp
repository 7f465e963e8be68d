/*
 * Exercises the stored configuration from JSON text to record and back, then the setting groups
 * and the run-time state. Cases parse a small inline text or a fixture, read it, and compare the
 * record with a default-constructed one or its JSON with exact keys and values. Config::fromJson
 * reads the current layout, Config::compatibleFromJson migrates older layouts first, and
 * readStoredConfig turns a failed read into defaults plus a corrupt flag. The tests share no
 * state, so they can run in any order.
 */
#include "model/Config.h"
#include "model/AppState.h"

#include "RecordTestSupport.h"
#include "support/TempDataDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vantrel::model;
using namespace Qt::StringLiterals;

namespace {

// The name is relative to the model fixture folder. Json::parse throws on malformed text, so a
// damaged fixture fails the test by exception before anything is compared.
Json fixtureJson(const char *name)
{
    const QByteArray text = vantrel::test::fixture(u"model/"_s + QString::fromLatin1(name));
    return Json::parse(text.constBegin(), text.constEnd());
}

TEST(ConfigRecord, EmptyObjectIsTheFactoryConfiguration)
{
    const Config c = Config::fromJson(Json::object());
    EXPECT_EQ(c, Config {});
    const Json out = c.toJson();
    // Vectors compare element by element, so the output must hold every key of the field table, in
    // table order, even where the value is null or an empty list.
    EXPECT_EQ(test::jsonKeys(out), test::tableKeys<Config>());
    EXPECT_TRUE(out["currentProfileId"].is_null());
    EXPECT_TRUE(out["dav"].is_null());
    for (const char *list : {"profiles", "hotKeyActions", "scripts", "rules"}) {
        EXPECT_EQ(out[list], Json::array()) << list;
    }
    // The colour comes from the default theme of the whole configuration. A ThemeProps read on its
    // own from an empty object has no colour, as the SettingGroups tests show.
    EXPECT_EQ(out["themeProps"]["primaryColor"], 0xFF4A90E2);
}

TEST(ConfigRecord, LegacyFixtureMigratesAndRoundTripsStably)
{
    const Config migrated = Config::compatibleFromJson(fixtureJson("legacy-config.before.json"));
    // The whole document is compared here; the checks that follow name single fields, so that a
    // failure points at the migration step that caused it.
    EXPECT_EQ(migrated.toJson(), fixtureJson("legacy-config.after.json"));

    const AccessControl &list = migrated.vpnProps.accessControl;
    EXPECT_TRUE(list.enable);
    EXPECT_EQ(list.mode, AccessControlMode::acceptSelected);
    EXPECT_EQ(list.rejectList, (QStringList {u"com.example.a"_s, u"com.example.b"_s}));
    EXPECT_FALSE(migrated.vpnProps.enable);
    // ASSERT rather than EXPECT, because front() on an empty list is undefined. The null check on
    // currentProfile() stops the test before a dereference for the same reason.
    ASSERT_EQ(migrated.scripts.size(), 1u);
    EXPECT_EQ(migrated.scripts.front().label, u"Fix"_s);
    ASSERT_NE(migrated.currentProfile(), nullptr);
    EXPECT_EQ(migrated.currentProfile()->label, u"Work"_s);

    // Migration has to be idempotent: a document in the current layout also goes through
    // compatibleFromJson and must come out unchanged, both as a record and as JSON. The old
    // top-level keys must be gone from the output, or a second run would find something to migrate
    // again.
    const Json once = migrated.toJson();
    EXPECT_EQ(Config::compatibleFromJson(once), migrated);
    EXPECT_EQ(Config::compatibleFromJson(once).toJson(), once);
    EXPECT_FALSE(once.contains("accessControl"));
    EXPECT_FALSE(once.contains("scriptProps"));
}

TEST(ConfigRecord, MigrationEdgeCases)
{
    const auto migrate = [](const char *text) { return Config::compatibleFromJson(Json::parse(text)); };
    // Without vpnProps the old list is dropped.
    EXPECT_EQ(migrate(R"({"accessControl": {"rejectList": ["a"]}, "isAccessControl": true})").vpnProps,
        VpnProps {});
    // A malformed old list stops the migration: the script step is skipped too.
    EXPECT_TRUE(migrate(
        R"({"accessControl": "x", "scriptProps": {"scripts": [{"id": "1", "label": "l", "content": "c"}]}})")
                    .scripts.empty());
    // A present script list wins over the old nested one.
    EXPECT_TRUE(
        migrate(R"({"scripts": [], "scriptProps": {"scripts": [{"id": "1", "label": "l", "content": "c"}]}})")
            .scripts.empty());
}

TEST(ConfigRecord, ReadingRules)
{
    const auto read = [](const char *text) { return Config::fromJson(Json::parse(text)); };
    // One bad value inside the theme object costs the whole group. In the second input pureBlack
    // is true, yet the result equals the defaults because themeMode is not a known text.
    EXPECT_EQ(read(R"({"themeProps": {"textScale": {"scale": "big"}}})").themeProps, defaultThemeProps());
    EXPECT_EQ(
        read(R"({"themeProps": {"themeMode": "sepia", "pureBlack": true}})").themeProps, defaultThemeProps());
    // The tolerance covers only the inside of the theme object. A theme that is itself a string
    // throws, as do networkProps and profiles of the wrong kind.
    EXPECT_THROW(read(R"({"themeProps": "dark"})"), ReadError);
    EXPECT_THROW(read(R"({"networkProps": "x"})"), ReadError);
    EXPECT_THROW(read(R"({"profiles": "x"})"), ReadError);

    // A field nothing reads never costs the user the configuration.
    const Config c = read(R"({"appSetting": {"recoveryStrategy": "aggressive", "hidden": "yes"},
                              "profiles": [{"id": "1", "autoUpdateDuration": 1}, {"id": "2", "autoUpdateDuration": 1}]})");
    // An unknown strategy text reads as compatible instead of throwing, and the profiles after it
    // are still read.
    EXPECT_EQ(c.appSetting.recoveryStrategy, RecoveryStrategy::compatible);
    EXPECT_EQ(c.profiles.size(), 2u);

    // The controller's key is read as its stored (sealed) text, never opened
    // here; a value of another kind is dropped, not the whole configuration.
    const Config sealed = read(R"({"controllerSecret": "aes:abc", "overrideDns": true})");
    // The stored text goes into the second part of the secret unchanged and the first part stays
    // empty, so writing the record gives back the same string.
    EXPECT_EQ(sealed.controllerSecret, (SecretText {QString(), u"aes:abc"_s}));
    EXPECT_EQ(sealed.toJson()["controllerSecret"], "aes:abc");
    const Config odd = read(R"({"controllerSecret": {"x": 1}, "overrideDns": true})");
    EXPECT_TRUE(odd.controllerSecret.isEmpty());
    // Shows that the rest of the object was still read after the odd secret was dropped.
    EXPECT_TRUE(odd.overrideDns);
    // What was entered in the clear is never written by the record itself.
    Config entered;
    entered.controllerSecret = SecretText::entered(u"clear"_s);
    EXPECT_EQ(entered.toJson()["controllerSecret"], "");

    // Two profiles may carry the same id. The lookup takes the first in list order, so label 1
    // wins over label 2.
    const QList<Profile> twins {
        Profile::fromJson(Json::parse(R"({"id": "a", "autoUpdateDuration": 1, "label": "1"})")),
        Profile::fromJson(Json::parse(R"({"id": "a", "autoUpdateDuration": 1, "label": "2"})"))};
    Config withTwins;
    withTwins.profiles = twins;
    withTwins.currentProfileId = u"a"_s;
    EXPECT_EQ(withTwins.currentProfile()->label, u"1"_s);
    // An id that matches no profile gives null, not the first profile, so callers have to check
    // the pointer.
    withTwins.currentProfileId = u"b"_s;
    EXPECT_EQ(withTwins.currentProfile(), nullptr);
}

TEST(StoredConfig, UnreadableTextGivesDefaultsMarkedCorrupt)
{
    const QByteArray text = vantrel::test::fixture(u"model/unreadable-config.json"_s);
    const ConfigLoad load = readStoredConfig(text);
    EXPECT_TRUE(load.corrupt);
    EXPECT_EQ(load.config, Config {});
    // The error text has to name the field that failed, not just say that reading failed.
    EXPECT_NE(load.error.indexOf(u"networkProps"_s), -1);

    // Two more ways to be corrupt: text that is not JSON, and valid JSON whose root is an array
    // instead of an object.
    EXPECT_TRUE(readStoredConfig(QByteArray("{not json")).corrupt);
    EXPECT_TRUE(readStoredConfig(QByteArray("[]")).corrupt);
    // No stored text at all also gives the defaults but is not marked corrupt, so a caller can
    // tell a missing configuration from a damaged one.
    const ConfigLoad absent = readStoredConfig(std::nullopt);
    EXPECT_FALSE(absent.corrupt);
    EXPECT_EQ(absent.config, Config {});
}

TEST(SettingGroups, ReadingRulesAndDefaults)
{
    EXPECT_EQ(readRecord<AppSettingProps>(Json::object()), AppSettingProps {});
    const ThemeProps stored = readRecord<ThemeProps>(Json::object());
    EXPECT_FALSE(stored.primaryColor);
    ThemeProps withColour = stored;
    withColour.primaryColor = 0xFF4A90E2;
    // The colour is the only difference between a theme read from an empty object and the default
    // theme.
    EXPECT_EQ(withColour, defaultThemeProps());

    const auto widgets = [](const char *text) { return dashboardWidgetsSafeFormJson(Json::parse(text)); };
    // A list containing clock falls back to the default widgets as a whole; networkSpeed is not
    // kept by itself. An empty list is a valid choice and stays empty.
    EXPECT_EQ(widgets(R"(["networkSpeed", "clock"])"), defaultDashboardWidgets());
    EXPECT_TRUE(widgets("[]").empty());

    const auto app = readRecord<AppSettingProps>(Json::parse(R"({"testUrl": null, "locale": null})"));
    // Null counts as absent: a field with a default takes that default, and an optional field
    // stays unset.
    EXPECT_EQ(app.testUrl, AppSettingProps {}.testUrl);
    EXPECT_FALSE(app.locale);
    // An explicit empty list is respected. Only a missing key brings in the 17 default entries.
    EXPECT_TRUE(readRecord<NetworkProps>(Json::parse(R"({"bypassDomain": []})")).bypassDomain.isEmpty());
    EXPECT_EQ(readRecord<NetworkProps>(Json::object()).bypassDomain.size(), 17);
    EXPECT_EQ(readRecord<TextScale>(Json::parse(R"({"scale": 2})")).scale, 2.0);
    // The fraction is cut off, not rounded: rounding 4283215696.7 would end in 697. The value is
    // also above 2147483647, so it does not fit a signed 32-bit integer.
    EXPECT_EQ(
        readRecord<ThemeProps>(Json::parse(R"({"primaryColor": 4283215696.7})")).primaryColor, 4283215696);
    // Read directly, a bool field given a string throws instead of taking its default.
    EXPECT_THROW(readRecord<AppSettingProps>(Json::parse(R"({"autoRun": "yes"})")), ReadError);
}

TEST(SettingGroups, RoundTripEveryField)
{
    // expectFullRoundTrip rejects a sample that leaves any field at its default, so the flags are
    // grouped by the direction they flip: the chains ending in true start out false, and the chain
    // ending in false starts out true. A field added to the table needs a non-default value here
    // too.
    AppSettingProps a;
    a.locale = u"en"_s;
    a.dashboardWidgets = {DashboardWidget::memoryInfo};
    a.onlyStatisticsProxy = a.autoLaunch = a.silentLaunch = a.autoRun = a.openLogs = a.openProxies = true;
    a.openProfiles = a.openRequests = a.openConnections = a.disclaimerAccepted = a.hidden = true;
    a.developerMode = a.showTrayTitle = true;
    a.closeConnections = a.isAnimateToPage = a.autoCheckUpdate = a.showLabel = a.minimizeOnExit = false;
    a.testUrl = u"https://t.example"_s;
    a.recoveryStrategy = RecoveryStrategy::override;
    test::expectFullRoundTrip(a);
    // The empty bypass list counts as changed because the default has 17 entries. These samples
    // are filled by position, so reordering the members of a record changes what is tested.
    test::expectFullRoundTrip(NetworkProps {false, {}, RouteMode::bypassPrivate, false, true});
    const AccessControl list {
        true, AccessControlMode::acceptSelected, {u"a"_s}, {u"b"_s}, AccessSortType::time, false, false};
    test::expectFullRoundTrip(list);
    test::expectFullRoundTrip(VpnProps {false, false, true, false, true, list});
    test::expectFullRoundTrip(
        ThemeProps {0xFF000000, {1}, ThemeMode::dark, SchemeVariant::rainbow, true, TextScale {true, 1.5}});
    test::expectFullRoundTrip(ProxiesStyle {ProxiesType::list, ProxiesSortType::delay, ProxiesLayout::tight,
        ProxiesIconStyle::icon, ProxyCardType::min});
    test::expectFullRoundTrip(WindowProps {800.5, 600.25, 10, 20});
}

TEST(RunTimeState, BoundariesAndEquality)
{
    // The upper bounds are inclusive: 600 is still mobile and 840 still laptop. NaN compares false
    // with both limits and so ends up in the last case, desktop.
    const std::pair<double, ViewMode> widths[] = {
        {0, ViewMode::mobile},
        {600, ViewMode::mobile},
        {600.5, ViewMode::laptop},
        {840, ViewMode::laptop},
        {840.01, ViewMode::desktop},
        {std::nan(""), ViewMode::desktop},
    };
    for (const auto &[width, mode] : widths) {
        EXPECT_EQ(AppState::viewModeOf(width), mode) << width;
    }
    EXPECT_EQ(AppState {}.viewMode(), ViewMode::mobile);

    // If either side is zero or negative, both are replaced: 800 by 0 becomes 945 by 690, not 800
    // by 690. There is no minimum above zero, so 0.5 by 0.5 passes through.
    const std::pair<WindowProps, QSizeF> sizes[] = {
        {WindowProps {800, 0, {}, {}}, QSizeF(945, 690)},
        {WindowProps {0, 700, {}, {}}, QSizeF(945, 690)},
        {WindowProps {-1, 700, {}, {}}, QSizeF(945, 690)},
        {WindowProps {1024, 700, {}, {}}, QSizeF(1024, 700)},
        {WindowProps {0.5, 0.5, {}, {}}, QSizeF(0.5, 0.5)},
    };
    for (const auto &[props, size] : sizes) {
        EXPECT_EQ(props.size(), size) << props.width << "x" << props.height;
    }

    const AppState a = AppState::initial(Brightness::dark, 10);
    // The copy refers to the same log list object as the source, which matters for the comparisons
    // at the end.
    AppState b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.logs->maxLength(), AppState::kMaxLogs);
    EXPECT_EQ(b.traffics->maxLength(), AppState::kMaxTraffics);
    b.groups = {Group {}};
    AppState c = a;
    c.groups = {Group {}};
    EXPECT_EQ(b, c); // different list objects, equal groups
    // copyWith() without arguments carries the same entries into a new object, and the states
    // still differ. Logs are compared by object identity, whereas groups are compared by content.
    c.logs = std::make_shared<vantrel::async::FixedList<Log>>(a.logs->copyWith());
    EXPECT_NE(b, c); // a new bounded list object is a change
}

} // namespace
