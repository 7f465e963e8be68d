#include "platform/Preferences.h"

#include "WaitFor.h"
#include "model/ReadError.h"
#include "protect/AesGcmProtector.h"
#include "support/TempDataDir.h"

#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

class PreferencesTest : public ::testing::Test {
protected:
    QString prefsFile() const { return m_data.filePath(QStringLiteral("Dorvik/shared_preferences.json")); }
    QByteArray onDisk() const { return m_data.read(QStringLiteral("Dorvik/shared_preferences.json")); }
    void putOnDisk(const QByteArray &content) const
    {
        ASSERT_TRUE(m_data.write(QStringLiteral("Dorvik/shared_preferences.json"), content));
    }

    test::TempDataDir m_data;
    AppPath m_paths {m_data.filePath(QStringLiteral("support"))};
    DesktopPrefsStore m_store {m_paths, nullptr};
    protect::AesGcmProtector m_protector {m_paths.userKeyPath()};
    Preferences m_preferences {m_store, m_protector};
};

TEST_F(PreferencesTest, ConfigurationRoundTripsThroughTheFile)
{
    EXPECT_EQ(QCoro::waitFor(m_preferences.getConfig()), std::nullopt);
    const model::ConfigLoad fresh = QCoro::waitFor(m_preferences.loadConfig());
    EXPECT_FALSE(fresh.corrupt);
    EXPECT_EQ(fresh.config, model::Config {});

    model::Config config;
    config.currentProfileId = QStringLiteral("1702550000000");
    config.overrideDns = true;
    config.appSetting.autoRun = true;
    EXPECT_TRUE(QCoro::waitFor(m_preferences.saveConfig(config)));

    // A fresh store reads what reached the disk, not what is in memory.
    DesktopPrefsStore reopened(m_paths, nullptr);
    Preferences again(reopened, m_protector);
    EXPECT_EQ(QCoro::waitFor(again.getConfig()), config);
    EXPECT_EQ(QCoro::waitFor(again.loadConfig()).config, config);
}

TEST_F(PreferencesTest, UnreadableConfigurationIsKeptForStartUp)
{
    const QByteArray stored = R"({"config":"{\"profiles\": [{\"id\": "})";
    putOnDisk(stored);
    EXPECT_THROW(vantrel::test::waitOrThrow(m_preferences.getConfig()), model::ReadError);

    const model::ConfigLoad load = QCoro::waitFor(m_preferences.loadConfig());
    EXPECT_TRUE(load.corrupt);
    EXPECT_EQ(load.config, model::Config {});
    ASSERT_FALSE(load.backupPath.isEmpty());
    EXPECT_EQ(QFileInfo(load.backupPath).absolutePath(), QFileInfo(prefsFile()).absolutePath());
    QFile backup(load.backupPath);
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), R"({"profiles": [{"id": )");
}

TEST_F(PreferencesTest, UnreadablePreferenceFileIsNotAFreshInstall)
{
    putOnDisk(R"({"config":"{\"profiles\":[)");
    const model::ConfigLoad load = QCoro::waitFor(m_preferences.loadConfig());
    EXPECT_TRUE(load.corrupt);
    EXPECT_EQ(load.backupPath, m_store.movedAsidePath());
    EXPECT_FALSE(load.backupPath.isEmpty());
}

TEST_F(PreferencesTest, PreferenceFileThatCannotBeMovedAsideIsStillCorrupt)
{
    // Running as root, permissions cannot make the rename fail: the store's
    // seam does.
    DesktopPrefsStore stuck(m_paths, nullptr, [](const QString &) { return QString(); });
    Preferences preferences(stuck, m_protector);
    putOnDisk(R"({"config":"{\"profiles\":[)");
    const model::ConfigLoad load = QCoro::waitFor(preferences.loadConfig());
    EXPECT_TRUE(load.corrupt);
    EXPECT_TRUE(load.backupPath.isEmpty());
    // Nothing may be written over the file that could not be read.
    QCoro::waitFor(preferences.saveConfig(model::Config {}));
    EXPECT_EQ(onDisk(), R"({"config":"{\"profiles\":[)");
}

TEST_F(PreferencesTest, SecretsAreSealedOnceAndKeptWhenTheyCannotBeOpened)
{
    model::Config config;
    config.dav = model::DAV {.uri = QStringLiteral("https://dav.example"),
        .user = QStringLiteral("me"),
        .password = model::SecretText::entered(QStringLiteral("s3cret"))};
    QCoro::waitFor(m_preferences.saveConfig(config));
    const QByteArray first = onDisk();
    EXPECT_FALSE(first.contains("s3cret"));
    EXPECT_TRUE(first.contains("vp1:"));

    // Read back opened; saved again unchanged, the sealed form stays byte for byte.
    DesktopPrefsStore reopened(m_paths, nullptr);
    Preferences again(reopened, m_protector);
    const model::Config read = QCoro::waitFor(again.loadConfig()).config;
    EXPECT_EQ(read.dav->password.clear, QStringLiteral("s3cret"));
    QCoro::waitFor(again.saveConfig(read));
    EXPECT_EQ(onDisk(), first);

    // Under another key the value no longer opens: it reads empty and is
    // written back untouched until the user enters a new one.
    QTemporaryDir elsewhere; // not a TempDataDir: that would move APPDATA
    protect::AesGcmProtector otherKey(elsewhere.filePath(QStringLiteral("other.key")));
    DesktopPrefsStore third(m_paths, nullptr);
    Preferences lost(third, otherKey);
    model::Config unopened = QCoro::waitFor(lost.loadConfig()).config;
    EXPECT_TRUE(unopened.dav->password.clear.isEmpty());
    unopened.appSetting.autoRun = true;
    QCoro::waitFor(lost.saveConfig(unopened));
    const QByteArray afterLost = onDisk();
    EXPECT_NE(afterLost, first);
    const auto sealedOf = [](const QByteArray &file) {
        const auto outer = nlohmann::json::parse(file.toStdString());
        return nlohmann::json::parse(outer["config"].get<std::string>())["dav"]["password"]
            .get<std::string>();
    };
    EXPECT_EQ(sealedOf(afterLost), sealedOf(first));

    // An older version's clear value opens as itself and is sealed on the next save.
    putOnDisk(R"({"config":"{\"dav\":{\"uri\":\"u\",\"user\":\"me\",\"password\":\"old-clear\"}}"})");
    DesktopPrefsStore legacyStore(m_paths, nullptr);
    Preferences legacy(legacyStore, m_protector);
    const model::Config fromLegacy = QCoro::waitFor(legacy.loadConfig()).config;
    EXPECT_EQ(fromLegacy.dav->password.clear, QStringLiteral("old-clear"));
    QCoro::waitFor(legacy.saveConfig(fromLegacy));
    EXPECT_FALSE(onDisk().contains("old-clear"));
}

TEST_F(PreferencesTest, LegacyCoreSettingsAreReadThenCleared)
{
    putOnDisk(R"({"clash_config":"{\"mixed-port\":7899,\"log-level\":\"debug\"}","v2board_token":"t"})");
    const auto legacy = QCoro::waitFor(m_preferences.getClashConfig());
    ASSERT_TRUE(legacy.has_value());
    EXPECT_EQ(legacy->mixedPort, 7899);
    EXPECT_EQ(legacy->logLevel, model::LogLevel::debug);

    QCoro::waitFor(m_preferences.clearClashConfig());
    EXPECT_EQ(onDisk(), R"({"v2board_token":"t"})");
    EXPECT_EQ(QCoro::waitFor(m_preferences.getClashConfig()), std::nullopt);

    // Clearing what is already gone writes nothing.
    ASSERT_TRUE(QFile::remove(prefsFile()));
    QCoro::waitFor(m_preferences.clearClashConfig());
    EXPECT_FALSE(QFileInfo::exists(prefsFile()));
}

TEST_F(PreferencesTest, UnreadableStoredTextsFail)
{
    for (const QByteArray &stored :
        {QByteArray(R"({"clash_config":"{not json"})"), QByteArray(R"({"clash_config":"[1]"})"),
            QByteArray(R"({"clash_config":"{\"mixed-port\":\"x\"}"})")}) {
        test::TempDataDir data;
        AppPath paths(data.filePath(QStringLiteral("support")));
        DesktopPrefsStore store(paths, nullptr);
        protect::AesGcmProtector protector(paths.userKeyPath());
        Preferences preferences(store, protector);
        ASSERT_TRUE(data.write(QStringLiteral("Dorvik/shared_preferences.json"), stored));
        EXPECT_THROW(vantrel::test::waitOrThrow(preferences.getClashConfig()), model::ReadError)
            << stored.constData();
    }
}

TEST_F(PreferencesTest, ClearPreferencesEmptiesEverything)
{
    putOnDisk(R"({"config":"{}","clash_config":"{}","v2board_token":"t"})");
    QCoro::waitFor(m_preferences.clearPreferences());
    EXPECT_EQ(onDisk(), "{}");
    EXPECT_EQ(QCoro::waitFor(m_preferences.getConfig()), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(m_preferences.getClashConfig()), std::nullopt);
}

} // namespace
} // namespace vantrel::platform
