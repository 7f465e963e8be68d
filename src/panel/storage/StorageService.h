#pragma once

#include "async/Clock.h"
#include "async/Lifetime.h"
#include "panel/records/AppConfig.h"
#include "panel/records/PanelRecords.h"
#include "platform/DesktopPrefsStore.h"
#include "protect/DataProtector.h"

#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace vantrel::panel {

namespace PanelPrefKeys {
inline constexpr auto authData = "v2board_auth_data";
inline constexpr auto token = "v2board_token";
inline constexpr auto isAdmin = "v2board_is_admin";
inline constexpr auto email = "v2board_email";
inline constexpr auto password = "v2board_password";
inline constexpr auto rememberPassword = "v2board_remember_password";
inline constexpr auto autoLogin = "v2board_auto_login";
inline constexpr auto boundProfileId = "v2board_bound_profile_id";
inline constexpr auto boundSubscribeUrl = "v2board_bound_subscribe_url";
inline constexpr auto cachedUserSubscribe = "v2board_cached_user_subscribe";
inline constexpr auto cachedAppConfig = "v2board_cached_app_config";
// The revision of the notice last shown as a pop-up.
QString lastPopupRevision(qint64 noticeId);
} // namespace PanelPrefKeys

struct CachedAppConfig {
    AppConfig config;
    std::optional<QDateTime> savedAt;

    // More than seven days old; an entry without a save time never is.
    bool isStale(const QDateTime &now) const;
};

struct SavedLoginState {
    bool autoLogin = false;
    std::optional<QString> email;
    std::optional<QString> password;
    bool rememberPassword = false;
};

// The panel client's memory between runs, kept in the preference file. The
// session credential and the remembered password are stored under the
// per-user data protection; callers only ever see clear text. Reads never
// fail, and writes report failures only in the store's log.
class StorageService final {
public:
    static constexpr std::chrono::seconds kSubscribeCacheLifetime {30 * 24 * 3600};
    static constexpr std::chrono::seconds kAppConfigStaleAfter {7 * 24 * 3600};

    StorageService(
        platform::DesktopPrefsStore &store, protect::DataProtector &protector, async::Clock &clock);

    QCoro::Task<std::optional<QString>> getAuthData();
    QCoro::Task<std::optional<QString>> getToken();
    QCoro::Task<std::optional<QString>> getSavedEmail();
    QCoro::Task<std::optional<QString>> getBoundProfileId();
    QCoro::Task<std::optional<QString>> getBoundSubscribeUrl();
    QCoro::Task<bool> getIsAdmin();
    QCoro::Task<bool> getAutoLogin();
    QCoro::Task<bool> getRememberPassword();
    // As stored, and only while remember-password is on.
    QCoro::Task<std::optional<QString>> getSavedPassword();
    // The password without whitespace, which the panel's fields never admit.
    QCoro::Task<SavedLoginState> getSavedLoginState();

    // A different account drops the cached subscription of the previous one.
    QCoro::Task<> saveLoginCredentials(
        QString authData, std::optional<bool> isAdmin, std::optional<QString> token);
    QCoro::Task<> saveEmailPassword(
        bool autoLogin, QString email, std::optional<QString> password, bool rememberPassword);
    // Sign-out: the session, the binding and the cached subscription.
    QCoro::Task<> clearLoginCredentials();
    // An expired session: the session and the cached subscription only.
    QCoro::Task<> clearSessionCredentials();
    QCoro::Task<> clearCachedUserSubscribe();
    QCoro::Task<> clearBoundProfileId();
    QCoro::Task<> saveBoundProfileId(QString profileId);
    QCoro::Task<> saveBoundSubscribeUrl(QString url);

    QCoro::Task<> saveCachedUserSubscribe(UserSubscribe subscribe, QString authData, QString scopeKey);
    QCoro::Task<std::optional<UserSubscribe>> getCachedUserSubscribe(QString authData, QString scopeKey);
    QCoro::Task<> saveCachedAppConfig(AppConfig config);
    QCoro::Task<std::optional<CachedAppConfig>> getCachedAppConfigEntry();

    // The pieces of the cache scope, public for their own tests.
    static QString authHashForCache(const QString &authData);
    static QString normalizeScopeKeyForCache(const QString &scopeKey);
    static QString cachedUserSubscribeScope(const QString &authData, const QString &scopeKey);
    // Local time with milliseconds, and its reading (none when it does not parse).
    static QString savedAtText(const QDateTime &time);
    static std::optional<QDateTime> parseSavedAt(const model::Json &value);

private:
    QCoro::Task<std::optional<QString>> readProtected(QString key);
    // The cache entry as a JSON object; one that does not decode is removed.
    QCoro::Task<std::optional<model::Json>> readCacheEntry(QString key);
    // The stored form of a secret, or null (no value) when it cannot be protected.
    model::Json protect(const QString &clear);

    platform::DesktopPrefsStore &m_store;
    protect::DataProtector &m_protector;
    async::Clock &m_clock;
    // Last: it ends first, so a read of the store that ends later leaves this service alone.
    async::Lifetime m_lifetime;
};

} // namespace vantrel::panel
