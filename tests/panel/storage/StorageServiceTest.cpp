#include "panel/storage/StorageService.h"

#include "async/VirtualClock.h"
#include "panel/api/RunTask.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace vantrel::panel {
namespace {

using test::runTask;

class StorageServiceTest : public ::testing::Test {
protected:
    QByteArray fileText() const
    {
        QFile file(m_paths.sharedPreferencesPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    model::Json fileJson() const
    {
        const QByteArray text = fileText();
        return model::Json::parse(text.constBegin(), text.constEnd());
    }
    // A fresh store over the same file, as after a restart.
    platform::DesktopPrefsStore &reopen()
    {
        m_reopened = std::make_unique<platform::DesktopPrefsStore>(m_paths, nullptr);
        m_reopenedStorage = std::make_unique<StorageService>(*m_reopened, *m_protector, clock);
        return *m_reopened;
    }
    StorageService &reopened() { return *m_reopenedStorage; }

    static UserSubscribe subscribe(const QString &email)
    {
        UserSubscribe value;
        value.email = email;
        value.token = u"sub-token"_s;
        value.planId = 3;
        return value;
    }

    vantrel::test::TempDataDir m_data;
    platform::AppPath m_paths {m_data.filePath(u"support"_s)};
    std::unique_ptr<protect::DataProtector> m_protector
        = protect::makePlatformProtector(m_data.filePath(u"key"_s));
    async::VirtualClock clock {QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::LocalTime)};
    platform::DesktopPrefsStore store {m_paths, nullptr};
    StorageService storage {store, *m_protector, clock};
    std::unique_ptr<platform::DesktopPrefsStore> m_reopened;
    std::unique_ptr<StorageService> m_reopenedStorage;
};

TEST_F(StorageServiceTest, SecretsAreProtectedInTheFileAndClearToCallers)
{
    runTask(storage.saveLoginCredentials(u"auth-secret-1"_s, true, u"token-secret-1"_s));
    runTask(storage.saveEmailPassword(true, u"me@example.test"_s, u"pass word-secret"_s, true));

    const QByteArray text = fileText();
    for (const char *secret : {"auth-secret-1", "token-secret-1", "pass word-secret"}) {
        EXPECT_FALSE(text.contains(secret)) << secret;
    }
    reopen();
    EXPECT_EQ(runTask(reopened().getAuthData()), u"auth-secret-1"_s);
    EXPECT_EQ(runTask(reopened().getToken()), u"token-secret-1"_s);
    EXPECT_TRUE(runTask(reopened().getIsAdmin()));
    EXPECT_EQ(runTask(reopened().getSavedPassword()), u"pass word-secret"_s);
    const SavedLoginState state = runTask(reopened().getSavedLoginState());
    EXPECT_EQ(state.password, u"password-secret"_s);
    EXPECT_EQ(state.email, u"me@example.test"_s);
    EXPECT_TRUE(state.autoLogin);
    EXPECT_TRUE(state.rememberPassword);

    // Without a token or flag their keys go; remember-password off drops the
    // password but keeps the rest of the form.
    runTask(storage.saveLoginCredentials(u"auth-secret-1"_s, std::nullopt, std::nullopt));
    runTask(storage.saveEmailPassword(false, u"me@example.test"_s, u"pw"_s, false));
    const model::Json json = fileJson();
    for (const char *gone : {"v2board_token", "v2board_is_admin", "v2board_password"}) {
        EXPECT_FALSE(json.contains(gone)) << gone;
    }
    EXPECT_EQ(json["v2board_remember_password"], false);
    EXPECT_EQ(json["v2board_auto_login"], false);
    EXPECT_EQ(runTask(storage.getSavedEmail()), u"me@example.test"_s);
}

TEST_F(StorageServiceTest, ClearLegacyValuesReadAsTheyAreAndAreProtectedOnTheNextSignIn)
{
    runTask(store.setMany({{u"v2board_auth_data"_s, "legacy-auth"}, {u"v2board_token"_s, "legacy-token"},
        {u"v2board_password"_s, "legacy pw"}, {u"v2board_remember_password"_s, false}}));
    EXPECT_EQ(runTask(storage.getAuthData()), u"legacy-auth"_s);
    EXPECT_EQ(runTask(storage.getToken()), u"legacy-token"_s);
    // Stored, but remember-password is off.
    EXPECT_EQ(runTask(storage.getSavedPassword()), std::nullopt);

    runTask(storage.saveLoginCredentials(u"legacy-auth"_s, false, u"legacy-token"_s));
    EXPECT_FALSE(fileText().contains("legacy-auth"));
    EXPECT_FALSE(fileText().contains("legacy-token"));
    EXPECT_EQ(runTask(storage.getAuthData()), u"legacy-auth"_s);
}

TEST_F(StorageServiceTest, SignOutAndExpiredSessionClearDifferentKeys)
{
    const auto fill = [&] {
        runTask(storage.saveLoginCredentials(u"auth"_s, true, u"tok"_s));
        runTask(storage.saveEmailPassword(true, u"me@example.test"_s, u"pw"_s, true));
        runTask(storage.saveBoundProfileId(u"17"_s));
        runTask(storage.saveBoundSubscribeUrl(u"https://panel.example/sub?flag=meta"_s));
        runTask(
            storage.saveCachedUserSubscribe(subscribe(u"me@example.test"_s), u"auth"_s, u"panel.example"_s));
        runTask(storage.saveCachedAppConfig(AppConfig {}));
    };
    const QStringList session = {u"v2board_auth_data"_s, u"v2board_token"_s, u"v2board_is_admin"_s,
        u"v2board_cached_user_subscribe"_s};
    const QStringList binding = {u"v2board_bound_profile_id"_s, u"v2board_bound_subscribe_url"_s};
    const QStringList kept = {u"v2board_email"_s, u"v2board_password"_s, u"v2board_remember_password"_s,
        u"v2board_auto_login"_s, u"v2board_cached_app_config"_s};

    const auto check = [&](bool bindingKept) {
        const model::Json json = fileJson();
        for (const QString &name : session) {
            EXPECT_FALSE(json.contains(name.toStdString())) << name.toStdString();
        }
        for (const QString &name : binding) {
            EXPECT_EQ(json.contains(name.toStdString()), bindingKept) << name.toStdString();
        }
        for (const QString &name : kept) {
            EXPECT_TRUE(json.contains(name.toStdString())) << name.toStdString();
        }
    };
    fill();
    runTask(storage.clearSessionCredentials());
    check(true);
    fill();
    runTask(storage.clearLoginCredentials());
    check(false);
}

TEST_F(StorageServiceTest, AnotherAccountDropsTheCachedSubscription)
{
    runTask(storage.saveLoginCredentials(u"auth-a"_s, false, u"t"_s));
    runTask(storage.saveCachedUserSubscribe(subscribe(u"a@example.test"_s), u"auth-a"_s, u"panel.example"_s));
    runTask(storage.saveLoginCredentials(u"auth-a"_s, false, u"t2"_s));
    EXPECT_TRUE(runTask(storage.getCachedUserSubscribe(u"auth-a"_s, u"panel.example"_s)).has_value());

    runTask(storage.saveLoginCredentials(u"auth-b"_s, false, u"t"_s));
    EXPECT_FALSE(fileJson().contains("v2board_cached_user_subscribe"));
}

// The subscription token, and the URL that carries it, are a credential like the session token.
TEST_F(StorageServiceTest, TheCachedSubscriptionKeepsItsTokenProtected)
{
    UserSubscribe cached = subscribe(u"a@example.test"_s);
    cached.token = u"sub-token-secret"_s;
    cached.subscribeUrl = u"https://panel.example/api/v1/client/subscribe?token=sub-token-secret"_s;
    runTask(storage.saveCachedUserSubscribe(cached, u"auth"_s, u"panel.example"_s));
    ASSERT_TRUE(fileJson().contains("v2board_cached_user_subscribe"));
    EXPECT_FALSE(fileText().contains("sub-token-secret"));
    reopen();
    EXPECT_EQ(runTask(reopened().getCachedUserSubscribe(u"auth"_s, u"panel.example"_s)), cached);

    // An entry written in the clear before is still read.
    model::Json legacy = model::Json::object();
    legacy["scope"] = "panel.example|" + StorageService::authHashForCache(u"auth"_s).toStdString();
    legacy["auth_hash"] = StorageService::authHashForCache(u"auth"_s).toStdString();
    legacy["saved_at"] = StorageService::savedAtText(clock.currentDateTime()).toStdString();
    legacy["subscribe"] = cached.toJson();
    runTask(store.setString(u"v2board_cached_user_subscribe"_s, QString::fromStdString(legacy.dump())));
    EXPECT_EQ(runTask(storage.getCachedUserSubscribe(u"auth"_s, u"panel.example"_s)), cached);
}

TEST_F(StorageServiceTest, CachedSubscriptionLivesThirtyDays)
{
    runTask(storage.saveCachedUserSubscribe(subscribe(u"a@example.test"_s), u"auth"_s, u"panel.example"_s));
    clock.advance(30 * 24h);
    const auto fresh = runTask(storage.getCachedUserSubscribe(u"auth"_s, u"panel.example"_s));
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(*fresh, subscribe(u"a@example.test"_s));
    clock.advance(1s);
    EXPECT_EQ(runTask(storage.getCachedUserSubscribe(u"auth"_s, u"panel.example"_s)), std::nullopt);
    // Only ignored, not removed.
    EXPECT_TRUE(fileJson().contains("v2board_cached_user_subscribe"));
}

TEST_F(StorageServiceTest, CacheScopeFindsTheEntryOfTheSameAccount)
{
    runTask(storage.saveCachedUserSubscribe(
        subscribe(u"a@example.test"_s), u"  auth  "_s, u"HTTPS://Panel.Example:8443/api/v1"_s));
    const model::Json entry
        = model::Json::parse(fileJson()["v2board_cached_user_subscribe"].get<std::string>());
    EXPECT_EQ(entry["scope"],
        "https://panel.example:8443|" + StorageService::authHashForCache(u"auth"_s).toStdString());
    EXPECT_EQ(entry["auth_hash"], StorageService::authHashForCache(u"auth"_s).toStdString());

    EXPECT_TRUE(
        runTask(storage.getCachedUserSubscribe(u"auth"_s, u"https://panel.example:8443"_s)).has_value());
    // Another host still finds it through the auth hash; another account never.
    EXPECT_TRUE(runTask(storage.getCachedUserSubscribe(u"auth"_s, u"other.example"_s)).has_value());
    EXPECT_FALSE(
        runTask(storage.getCachedUserSubscribe(u"other-auth"_s, u"panel.example:8443"_s)).has_value());
    EXPECT_FALSE(runTask(storage.getCachedUserSubscribe(u" "_s, u"panel.example:8443"_s)).has_value());

    // Nothing is cached without auth data.
    runTask(storage.clearCachedUserSubscribe());
    runTask(storage.saveCachedUserSubscribe(subscribe(u"a@example.test"_s), u""_s, u"panel.example"_s));
    EXPECT_FALSE(fileJson().contains("v2board_cached_user_subscribe"));
}

TEST(StorageScope, ScopeKeyNormalisation)
{
    struct Case {
        QString key;
        QString expected;
    };
    const std::vector<Case> cases = {
        {u"  "_s, u""_s},
        {u"panel.example"_s, u"https://panel.example"_s},
        {u"panel.example:443"_s, u"https://panel.example"_s},
        {u"HTTPS://Panel.Example:8443/api/v1?x=1"_s, u"https://panel.example:8443"_s},
        {u"http://Panel.Example:80/api"_s, u"http://panel.example"_s},
        {u"http://panel.example:443"_s, u"http://panel.example:443"_s},
        {u"DNS:_API.Example"_s, u"dns:_api.example"_s},
        {u"A.example|B.Example"_s, u"a.example|b.example"_s},
        {u"https://"_s, u"https://"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StorageService::normalizeScopeKeyForCache(c.key).toStdString(), c.expected.toStdString())
            << c.key.toStdString();
    }
    EXPECT_EQ(StorageService::authHashForCache(u" abc "_s), u"900150983cd24fb0d6963f7d28e17f72"_s);
    EXPECT_EQ(StorageService::cachedUserSubscribeScope(u"abc"_s, u""_s), u""_s);
}

TEST_F(StorageServiceTest, CachedAppConfigAgesAndBrokenEntriesGo)
{
    AppConfig config;
    config.panelType = u"xboard"_s;
    runTask(storage.saveCachedAppConfig(config));
    clock.advance(7 * 24h);
    auto entry = runTask(storage.getCachedAppConfigEntry());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->config, config);
    EXPECT_FALSE(entry->isStale(clock.currentDateTime()));
    clock.advance(1ms);
    EXPECT_TRUE(entry->isStale(clock.currentDateTime()));

    // The older form: the configuration object itself, never stale.
    runTask(store.setString(u"v2board_cached_app_config"_s, QString::fromStdString(config.toJson().dump())));
    entry = runTask(storage.getCachedAppConfigEntry());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->savedAt, std::nullopt);
    EXPECT_EQ(entry->config, config);

    runTask(store.setString(u"v2board_cached_app_config"_s, u"{broken"_s));
    EXPECT_EQ(runTask(storage.getCachedAppConfigEntry()), std::nullopt);
    EXPECT_FALSE(fileJson().contains("v2board_cached_app_config"));
}

TEST(StorageSavedAt, ReadsMicrosecondsAndRejectsJunk)
{
    const auto parsed = StorageService::parseSavedAt("2026-03-01T12:00:00.123456");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->time().msec(), 123);
    EXPECT_EQ(StorageService::parseSavedAt("yesterday"), std::nullopt);
    EXPECT_EQ(StorageService::parseSavedAt(5), std::nullopt);
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0, 0, 5));
    EXPECT_EQ(StorageService::parseSavedAt(StorageService::savedAtText(now).toStdString()), now);
}

} // namespace
} // namespace vantrel::panel
