/*
 * Stores the panel session, the sign-in form, the profile binding and two JSON cache entries in
 * one preference store, and reads them back. Secrets go through protect() when written and are
 * unprotected when read. A cached subscription is tagged with a scope made of the normalized scope
 * key and a hash of the credential, and is handed out only when that tag fits the caller. The
 * cached app configuration has no such tag and is returned whatever its age, leaving the caller to
 * ask isStale(). Coroutines that use a member after an await check the lifetime token first.
 */
#include "panel/storage/StorageService.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>

namespace vantrel::panel {

using namespace Qt::StringLiterals;
using Value = platform::DesktopPrefsStore::Value;
using Entries = platform::DesktopPrefsStore::Entries;

namespace K = PanelPrefKeys;

// Gives each notice its own entry: notice 42 is kept under last_popup_revision_42.
QString PanelPrefKeys::lastPopupRevision(qint64 noticeId)
{
    return u"last_popup_revision_"_s + QString::number(noticeId);
}

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

Value textValue(const QString &text)
{
    return text.toStdString();
}

} // namespace

bool CachedAppConfig::isStale(const QDateTime &now) const
{
    if (!savedAt) {
        return false;
    }
    const qint64 ageMs = savedAt->msecsTo(now);
    // The limit is 604,800,000 ms, and an entry of exactly that age is still fresh. A save time
    // later than now gives a negative age, which also counts as fresh.
    return ageMs > std::chrono::milliseconds(StorageService::kAppConfigStaleAfter).count();
}

StorageService::StorageService(
    platform::DesktopPrefsStore &store, protect::DataProtector &protector, async::Clock &clock)
    : m_store(store)
    , m_protector(protector)
    , m_clock(clock)
{
}

// Gives 32 lowercase hex digits that mark which credential an entry belongs to. Surrounding
// whitespace is trimmed so that it cannot change the result. Stored entries are matched by this
// text, so another algorithm or another trimming would orphan them.
QString StorageService::authHashForCache(const QString &authData)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(authData.trimmed().toUtf8(), QCryptographicHash::Md5).toHex());
}

// Brings different spellings of one address to the same text: scheme and host in lower case, the
// port only when it is not the scheme's usual one, and no path, query or user part. The result is
// empty only for blank input.
QString StorageService::normalizeScopeKeyForCache(const QString &scopeKey)
{
    const QString trimmed = scopeKey.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    // Keys of these two shapes are not addresses, so they are only lowercased and never reach the
    // URL parser.
    if (trimmed.contains(u'|') || trimmed.startsWith(u"dns:")) {
        return trimmed.toLower();
    }
    // A bare host is read as https, so it shares its scope with the same host written with that
    // scheme.
    const QUrl url(trimmed.contains(u"://") ? trimmed : u"https://"_s + trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return trimmed.toLower();
    }
    const QString scheme = url.scheme().toLower();
    QString result = scheme + u"://" + url.host().toLower();
    // For https, port 443 is dropped and 8443 is kept. Other schemes get -1 here, so a port given
    // with them is always kept; url.port() is itself -1 when none was given.
    const int standard = scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
    if (url.port() != -1 && url.port() != standard) {
        result += u':' + QString::number(url.port());
    }
    return result;
}

// Joins the normalized key and the credential hash with a bar. An empty result means that no scope
// can be formed, because the credential or the key is blank. getCachedUserSubscribe() relies on
// the hash standing last, after the bar.
QString StorageService::cachedUserSubscribeScope(const QString &authData, const QString &scopeKey)
{
    const QString normalized = normalizeScopeKeyForCache(scopeKey);
    if (authData.trimmed().isEmpty() || normalized.isEmpty()) {
        return {};
    }
    return normalized + u'|' + authHashForCache(authData);
}

// The text carries no zone offset, and parseSavedAt() reads such text as local time, which is why
// the time is converted to local time before it is formatted.
QString StorageService::savedAtText(const QDateTime &time)
{
    return time.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

std::optional<QDateTime> StorageService::parseSavedAt(const model::Json &value)
{
    // A missing field reaches this method as JSON null and ends here too, so callers treat it as
    // having no save time.
    if (!value.is_string()) {
        return std::nullopt;
    }
    QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Microsecond digits after the milliseconds are below what is compared.
    static const QRegularExpression fraction(u"(\\.\\d{3})\\d+"_s);
    // A fraction of .123456 becomes .123. Anything after the digits, such as a zone suffix, stays
    // in place.
    text.replace(fraction, u"\\1"_s);
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed;
}

model::Json StorageService::protect(const QString &clear)
{
    try {
        return protect::protectText(m_protector, clear).toStdString();
    } catch (const std::runtime_error &) {
        // A secret is never stored in the clear: without protection it is
        // not remembered at all.
        return nullptr;
    }
}

// The store is read first and the protector used second, so the token check stands between them:
// m_protector is a member and must not be reached once the service has ended.
QCoro::Task<std::optional<QString>> StorageService::readProtected(QString name)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto read = m_store.getString(std::move(name));
    const std::optional<QString> stored = co_await read;
    alive.throwIfCancelled();
    if (!stored) {
        co_return std::nullopt;
    }
    co_return protect::unprotectText(m_protector, *stored);
}

QCoro::Task<std::optional<QString>> StorageService::getAuthData()
{
    return readProtected(key(K::authData));
}

QCoro::Task<std::optional<QString>> StorageService::getToken()
{
    return readProtected(key(K::token));
}

// This hands back the store's own task and is no coroutine itself. Nothing of this service is used
// once the read ends, so no token is needed.
QCoro::Task<std::optional<QString>> StorageService::getSavedEmail()
{
    return m_store.getString(key(K::email));
}

QCoro::Task<std::optional<QString>> StorageService::getBoundProfileId()
{
    return m_store.getString(key(K::boundProfileId));
}

QCoro::Task<std::optional<QString>> StorageService::getBoundSubscribeUrl()
{
    return m_store.getString(key(K::boundSubscribeUrl));
}

namespace {

// Takes the store as a parameter and uses only its own local after the await, so it needs no
// lifetime check. A flag that was never stored reads as false.
QCoro::Task<bool> flag(platform::DesktopPrefsStore &store, QString name)
{
    auto read = store.getBool(std::move(name));
    const std::optional<bool> value = co_await read;
    co_return value.value_or(false);
}

} // namespace

QCoro::Task<bool> StorageService::getIsAdmin()
{
    return flag(m_store, key(K::isAdmin));
}

QCoro::Task<bool> StorageService::getAutoLogin()
{
    return flag(m_store, key(K::autoLogin));
}

QCoro::Task<bool> StorageService::getRememberPassword()
{
    return flag(m_store, key(K::rememberPassword));
}

// Reads the flag first, so a password is not even unprotected while remembering is off.
QCoro::Task<std::optional<QString>> StorageService::getSavedPassword()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto remember = getRememberPassword();
    const bool on = co_await remember;
    alive.throwIfCancelled();
    if (!on) {
        co_return std::nullopt;
    }
    auto read = readProtected(key(K::password));
    std::optional<QString> password = co_await read;
    alive.throwIfCancelled();
    co_return password;
}

// Reads the four values one after another. getSavedPassword() checks the remember flag itself, so
// the password is empty whenever that check finds it off; the flag is then read again for the
// result.
QCoro::Task<SavedLoginState> StorageService::getSavedLoginState()
{
    const async::CancellationToken alive = m_lifetime.token();
    SavedLoginState state;
    auto email = getSavedEmail();
    state.email = co_await email;
    alive.throwIfCancelled();
    auto password = getSavedPassword();
    state.password = co_await password;
    alive.throwIfCancelled();
    if (state.password) {
        static const QRegularExpression whitespace(u"\\s+"_s);
        // Whitespace inside the password goes as well as that around it: "ab c" becomes "abc". A
        // password of nothing but whitespace becomes an empty text, not a missing value.
        state.password->remove(whitespace);
    }
    auto remember = getRememberPassword();
    state.rememberPassword = co_await remember;
    alive.throwIfCancelled();
    auto autoLogin = getAutoLogin();
    state.autoLogin = co_await autoLogin;
    alive.throwIfCancelled();
    co_return state;
}

// The previous credential has to be read before the new one is written, as the write replaces the
// only copy to compare with. With no readable previous credential the cached subscription stays,
// and the hash check in getCachedUserSubscribe() decides whether it fits the new one.
QCoro::Task<> StorageService::saveLoginCredentials(
    QString authData, std::optional<bool> isAdmin, std::optional<QString> token)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto previousRead = getAuthData();
    const std::optional<QString> previous = co_await previousRead;
    alive.throwIfCancelled();
    if (previous && *previous != authData) {
        auto cleared = clearCachedUserSubscribe();
        co_await cleared;
        alive.throwIfCancelled();
    }
    Entries entries;
    entries.emplace_back(key(K::authData), protect(authData));
    // A missing token or admin flag is written as an empty value instead of being left out, so
    // that the previous account's value does not survive beside the new credential.
    entries.emplace_back(key(K::token), token ? protect(*token) : Value());
    entries.emplace_back(key(K::isAdmin), isAdmin ? Value(*isAdmin) : Value());
    auto written = m_store.setMany(std::move(entries));
    co_await written;
}

QCoro::Task<> StorageService::saveEmailPassword(
    bool autoLogin, QString email, std::optional<QString> password, bool rememberPassword)
{
    Entries entries;
    entries.emplace_back(key(K::email), textValue(email));
    entries.emplace_back(key(K::rememberPassword), Value(rememberPassword));
    entries.emplace_back(key(K::autoLogin), Value(autoLogin));
    // With remembering off, or without a password, an empty value replaces the one saved earlier,
    // so switching the option off also drops the old password.
    entries.emplace_back(key(K::password), rememberPassword && password ? protect(*password) : Value());
    auto written = m_store.setMany(std::move(entries));
    co_await written;
}

// The email, the remembered password and the two sign-in flags are not in the list, so the sign-in
// form can still be filled after a sign-out.
QCoro::Task<> StorageService::clearLoginCredentials()
{
    return m_store.removeMany({key(K::authData), key(K::token), key(K::isAdmin), key(K::boundSubscribeUrl),
        key(K::boundProfileId), key(K::cachedUserSubscribe)});
}

QCoro::Task<> StorageService::clearSessionCredentials()
{
    return m_store.removeMany(
        {key(K::authData), key(K::token), key(K::isAdmin), key(K::cachedUserSubscribe)});
}

QCoro::Task<> StorageService::clearCachedUserSubscribe()
{
    return m_store.remove(key(K::cachedUserSubscribe));
}

QCoro::Task<> StorageService::clearBoundProfileId()
{
    return m_store.remove(key(K::boundProfileId));
}

QCoro::Task<> StorageService::saveBoundProfileId(QString profileId)
{
    return m_store.setString(key(K::boundProfileId), std::move(profileId));
}

QCoro::Task<> StorageService::saveBoundSubscribeUrl(QString url)
{
    return m_store.setString(key(K::boundSubscribeUrl), std::move(url));
}

// Returns without writing when no scope can be formed or the record cannot be protected; an entry
// saved earlier then stays as it is.
QCoro::Task<> StorageService::saveCachedUserSubscribe(
    UserSubscribe subscribe, QString authData, QString scopeKey)
{
    const QString scope = cachedUserSubscribeScope(authData, scopeKey);
    if (scope.isEmpty()) {
        co_return;
    }
    model::Json entry = model::Json::object();
    entry["scope"] = scope.toStdString();
    entry["auth_hash"] = authHashForCache(authData).toStdString();
    entry["saved_at"] = savedAtText(m_clock.currentDateTime()).toStdString();
    // The subscription token, and the URL that carries it, are as much a credential as the
    // session's token: the whole record is kept under the same protection.
    entry["subscribe"] = protect(QString::fromStdString(subscribe.toJson().dump()));
    if (entry["subscribe"].is_null()) {
        co_return;
    }
    auto written = m_store.setString(key(K::cachedUserSubscribe), QString::fromStdString(entry.dump()));
    co_await written;
}

QCoro::Task<std::optional<model::Json>> StorageService::readCacheEntry(QString name)
{
    const async::CancellationToken alive = m_lifetime.token();
    // The name is copied here because the removal further down still needs it and moves it away.
    auto read = m_store.getString(name);
    const std::optional<QString> stored = co_await read;
    alive.throwIfCancelled();
    if (!stored || stored->isEmpty()) {
        co_return std::nullopt;
    }
    const QByteArray bytes = stored->toUtf8();
    // The last argument turns exceptions off, so malformed text gives a discarded value, which is
    // tested below.
    model::Json json = model::Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded()) {
        // Removed, so the next read does not fail again.
        auto removed = m_store.remove(std::move(name));
        co_await removed;
        alive.throwIfCancelled();
        co_return std::nullopt;
    }
    if (!json.is_object()) {
        co_return std::nullopt;
    }
    co_return json;
}

// Passes an entry through three gates: its age, whether it belongs to this credential, and whether
// its record can be read. An entry that fails one of the first two stays in the store; one whose
// record cannot be decoded is removed.
QCoro::Task<std::optional<UserSubscribe>> StorageService::getCachedUserSubscribe(
    QString authData, QString scopeKey)
{
    const async::CancellationToken alive = m_lifetime.token();
    const QString scope = cachedUserSubscribeScope(authData, scopeKey);
    // A blank credential ends the lookup. A blank scope key alone does not, since the credential
    // hash can still identify the entry.
    if (scope.isEmpty() && authData.trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    auto read = readCacheEntry(key(K::cachedUserSubscribe));
    const std::optional<model::Json> entry = co_await read;
    alive.throwIfCancelled();
    if (!entry) {
        co_return std::nullopt;
    }
    if (const auto savedAt = parseSavedAt(entry->value("saved_at", model::Json()))) {
        const qint64 ageMs = savedAt->msecsTo(m_clock.currentDateTime());
        // The limit is 2,592,000,000 ms, more than a signed 32-bit number holds, hence qint64. An
        // entry without a readable save time skips this test and does not expire.
        if (ageMs > std::chrono::milliseconds(kSubscribeCacheLifetime).count()) {
            co_return std::nullopt;
        }
    }
    const QString hash = authHashForCache(authData);
    const model::Json storedScope = entry->value("scope", model::Json());
    const QString scopeText = storedScope.is_string() ? QString::fromStdString(storedScope.get<std::string>())
        : storedScope.is_null()                       ? QString()
                                                      : QString::fromStdString(storedScope.dump());
    const model::Json storedHash = entry->value("auth_hash", model::Json());
    // The full scope, the separate hash or the hash at the end of the scope is enough. An entry
    // therefore still fits the same credential when the scope key has changed, but not another
    // credential under the same key.
    const bool ours = (!scope.isEmpty() && scopeText == scope)
        || (storedHash.is_string() && QString::fromStdString(storedHash.get<std::string>()) == hash)
        || scopeText.endsWith(u'|' + hash);
    if (!ours) {
        co_return std::nullopt;
    }
    model::Json subscribe = entry->value("subscribe", model::Json());
    if (subscribe.is_string()) {
        const auto clear
            = protect::unprotectText(m_protector, QString::fromStdString(subscribe.get<std::string>()));
        // When the text cannot be unprotected, the bytes are empty, parsing them gives a discarded
        // value, and no result is built. The entry then takes the removal path below.
        const QByteArray bytes = clear ? clear->toUtf8() : QByteArray();
        subscribe = model::Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    } else if (!subscribe.is_object()) {
        co_return std::nullopt;
    }
    // An entry written before the record was protected is still read; the next save protects it.
    std::optional<UserSubscribe> result;
    try {
        if (subscribe.is_object()) {
            result = UserSubscribe::fromJson(subscribe);
        }
    } catch (const std::exception &) {
        alive.throwIfCancelled();
        result.reset();
    }
    // Removal waits until after the handler, because C++ does not allow co_await inside a catch
    // block.
    if (!result) {
        auto removed = clearCachedUserSubscribe();
        co_await removed;
        alive.throwIfCancelled();
    }
    co_return result;
}

QCoro::Task<> StorageService::saveCachedAppConfig(AppConfig config)
{
    model::Json entry = model::Json::object();
    entry["saved_at"] = savedAtText(m_clock.currentDateTime()).toStdString();
    entry["config"] = config.toJson();
    auto written = m_store.setString(key(K::cachedAppConfig), QString::fromStdString(entry.dump()));
    co_await written;
}

// Returns the configuration with its save time and does not judge its age. No entry gives an empty
// result; one that AppConfig cannot read gives an empty result and is removed.
QCoro::Task<std::optional<CachedAppConfig>> StorageService::getCachedAppConfigEntry()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto read = readCacheEntry(key(K::cachedAppConfig));
    const std::optional<model::Json> entry = co_await read;
    alive.throwIfCancelled();
    // Carries the failure out of the catch block, where the removal could not be awaited.
    bool broken = false;
    std::optional<CachedAppConfig> result;
    if (entry) {
        try {
            const auto config = entry->find("config");
            if (config != entry->end() && config->is_object()) {
                result = CachedAppConfig {
                    AppConfig::fromJson(*config), parseSavedAt(entry->value("saved_at", model::Json()))};
            } else {
                // Without a config object inside, the whole entry is taken as the configuration
                // itself. It has no save time then, so isStale() never reports it as old.
                result = CachedAppConfig {AppConfig::fromJson(*entry), std::nullopt};
            }
        } catch (const std::exception &) {
            alive.throwIfCancelled();
            broken = true;
        }
    }
    if (broken) {
        auto removed = m_store.remove(key(K::cachedAppConfig));
        co_await removed;
        alive.throwIfCancelled();
    }
    co_return result;
}

} // namespace vantrel::panel
