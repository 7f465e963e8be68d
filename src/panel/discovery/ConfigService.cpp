/*
 * Loads the application's configuration as JSON from one of several sources. loadConfig() repeats
 * whole passes with growing pauses. Within a pass the remaining sources are raced, the winner is
 * matched back to its entry to get its key, and its JSON is fetched, decrypted if there is a key,
 * and parsed. A source that fails is struck off and the rest are raced again. The coroutines hold
 * a token of the service's lifetime and check it after waits, before they go on using members.
 */
#include "panel/discovery/ConfigService.h"

#include "panel/discovery/DecryptService.h"

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <exception>

namespace vantrel::panel {

using platform::http::HttpError;

namespace {

// This text is also a marker: isNoSources() compares messages with it, so a throw for an empty
// source list has to use this constant.
const QString kNoSources = QStringLiteral("No configuration sources found");

QString chopSlash(QString text)
{
    if (text.endsWith(QLatin1Char('/'))) {
        // Only one slash goes: "a//" becomes "a/".
        text.chop(1);
    }
    return text;
}

// Failures that reach the caller as they are; anything else is wrapped.
bool passesUnchanged(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ConfigLoadException &) {
        return true;
    } catch (const HttpError &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        // ConfigLoadException stores its message with toStdString(), which is UTF-8, so reading it
        // back as UTF-8 keeps characters outside ASCII intact.
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool isNoSources(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ConfigLoadException &error) {
        return error.message() == kNoSources;
    } catch (...) {
        return false;
    }
}

} // namespace

ConfigLoadException::ConfigLoadException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

ConfigService::ConfigService(async::Clock &clock, DomainRacingService &racing, SourceReader sources,
    std::function<QByteArray()> userAgent, DebugSink debug)
    : m_clock(clock)
    , m_racing(racing)
    , m_readSources(std::move(sources))
    , m_debug(std::move(debug))
{
    platform::http::ClientOptions options;
    options.userAgentHook = std::move(userAgent);
    options.successStatusOnly = true;
    m_client = std::make_unique<platform::http::HttpClient>(clock, std::move(options));
}

void ConfigService::debug(const QString &line) const
{
    if (m_debug) {
        m_debug(line);
    }
}

const std::vector<ConfigSource> &ConfigService::loadConfigSources()
{
    // The list is built on the first call and kept; later calls, those of a retry included, return
    // it without asking the reader again.
    if (!m_sources) {
        std::vector<ConfigSource> sources;
        for (const auto &entry : m_readSources()) {
            const auto url = entry.url.trimmed();
            if (url.isEmpty()) {
                continue;
            }
            std::optional<QString> key;
            // A blank key is stored as no key, so the source is read as plain JSON instead of
            // being sent through decryption.
            if (entry.encryptionKey && !entry.encryptionKey->trimmed().isEmpty()) {
                key = entry.encryptionKey->trimmed();
            }
            sources.push_back(ConfigSource {url, key});
        }
        m_sources = std::move(sources);
    }
    return *m_sources;
}

QCoro::Task<AppConfig> ConfigService::loadConfig(int maxAttempts)
{
    // The token is taken before the first wait and lives in this frame, so it can still be asked
    // when the service itself may be gone.
    const async::CancellationToken alive = m_lifetime.token();
    if (maxAttempts < 1) {
        throw ConfigLoadException(QStringLiteral("Invalid retry count: %1").arg(maxAttempts));
    }
    int backoffSeconds = 3;
    std::exception_ptr failure;
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        failure = nullptr;
        try {
            const auto &sources = loadConfigSources();
            if (sources.empty()) {
                throw ConfigLoadException(kNoSources);
            }
            auto pass = loadConfigFromSources(sources);
            auto config = co_await pass;
            co_return config;
        } catch (...) {
            // The failure is only stored here, since C++ does not allow co_await in a catch block
            // and the pause comes further down.
            failure = std::current_exception();
        }
        // This stands before debug() and the clock, which both need the service, and outside the
        // try, so a cancelled load ends at once and is not counted as one more failed attempt.
        alive.throwIfCancelled();
        // No pause follows the last attempt: three attempts have at most two pauses between them.
        if (attempt == maxAttempts) {
            break;
        }
        const int waitSeconds = isNoSources(failure) ? 5 : backoffSeconds;
        debug(QStringLiteral("[ConfigService] Failed to load config (attempt %1/%2): %3. Retrying in %4s.")
                  .arg(attempt)
                  .arg(maxAttempts)
                  .arg(describe(failure))
                  .arg(waitSeconds));
        // Ordinary failures are followed by pauses of 3, 6, 12, 24 and then 30 seconds each time,
        // as 48 is capped.
        backoffSeconds = std::min(backoffSeconds * 2, 30);
        co_await m_clock.sleep(std::chrono::seconds(waitSeconds), alive);
    }
    // A pass already wraps the failures of its fetches. What is replaced by the general message
    // here comes from elsewhere, such as an exception out of the source reader or the race.
    if (passesUnchanged(failure)) {
        std::rethrow_exception(failure);
    }
    throw ConfigLoadException(QStringLiteral("Config load failed after %1 attempts").arg(maxAttempts));
}

// The list is taken by value because sources are struck off it; the stored list stays whole for
// the next attempt.
QCoro::Task<AppConfig> ConfigService::loadConfigFromSources(std::vector<ConfigSource> remaining)
{
    const async::CancellationToken alive = m_lifetime.token();
    std::exception_ptr last;
    while (!remaining.empty()) {
        auto selection = selectFastestConfigSource(remaining);
        auto picked = co_await selection;
        alive.throwIfCancelled();
        if (!picked) {
            picked = remaining.front();
            debug(QStringLiteral(
                      "[ConfigService] Domain racing did not produce a winner. Trying config source in "
                      "declared order: ")
                + picked->url);
        }
        // The source goes before its fetch starts, so each round shortens the list and the loop
        // ends even if every fetch fails. Of two entries with the same URL only the first goes,
        // and the other still gets its own try.
        const auto it = std::find_if(remaining.begin(), remaining.end(),
            [&](const ConfigSource &source) { return source.url == picked->url; });
        if (it != remaining.end()) {
            remaining.erase(it);
        }
        try {
            auto fetch = fetchConfigJson(picked->url, picked->encryptionKey);
            auto json = co_await fetch;
            // Building the config inside the try means that an exception from fromJson() counts as
            // a failed source, and the next one is tried.
            co_return AppConfig::fromJson(json);
        } catch (...) {
            last = std::current_exception();
        }
        alive.throwIfCancelled();
        debug(QStringLiteral("[ConfigService] Config source failed: %1 (%2). %3")
                  .arg(picked->url, describe(last),
                      remaining.empty() ? QStringLiteral("No more sources left.")
                                        : QStringLiteral("Trying next source.")));
    }
    // Nothing was tried, which happens only when the list came in empty.
    if (!last) {
        throw ConfigLoadException(kNoSources);
    }
    if (passesUnchanged(last)) {
        std::rethrow_exception(last);
    }
    throw ConfigLoadException(QStringLiteral("Config load failed: ") + describe(last));
}

QCoro::Task<std::optional<ConfigSource>> ConfigService::selectFastestConfigSource(
    std::vector<ConfigSource> remaining)
{
    const async::CancellationToken alive = m_lifetime.token();
    QStringList urls;
    for (const auto &source : remaining) {
        if (!source.url.isEmpty()) {
            urls.append(source.url);
        }
    }
    if (urls.isEmpty()) {
        co_return std::nullopt;
    }
    auto race = m_racing.raceSelectFastestDomain(urls);
    auto winner = co_await race;
    alive.throwIfCancelled();
    if (!winner) {
        co_return std::nullopt;
    }
    // If no source matches the winner this gives no value, and the caller falls back to the first
    // remaining source.
    co_return matchSourceByUrl(remaining, winner->domain);
}

std::optional<ConfigSource> ConfigService::matchSourceByUrl(
    const std::vector<ConfigSource> &sources, const QString &url)
{
    // Exact matches are sought through the whole list before the looser comparison of endings, so
    // an earlier source that only shares an ending cannot win over an exact one.
    const auto wanted = normalizeUrl(url);
    for (const auto &source : sources) {
        if (!source.url.isEmpty() && normalizeUrl(source.url) == wanted) {
            return source;
        }
    }
    for (const auto &source : sources) {
        if (!source.url.isEmpty() && (url.endsWith(source.url) || source.url.endsWith(url))) {
            return source;
        }
    }
    return std::nullopt;
}

QString ConfigService::normalizeUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // Text without a scheme has no host for QUrl. It is only trimmed and freed of one final slash,
    // and its case is kept.
    if (!url.isValid() || url.host().isEmpty()) {
        return chopSlash(text.trimmed());
    }
    QString result = url.host().toLower();
    // QUrl gives -1 when no port is written. Other schemes have no default here, so a port written
    // with them is kept.
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443
        : url.scheme() == QLatin1String("http")                    ? 80
                                                                   : -1;
    if (url.port() != -1 && url.port() != defaultPort) {
        result += QLatin1Char(':') + QString::number(url.port());
    }
    result += chopSlash(url.path());
    if (!url.query().isEmpty()) {
        result += QLatin1Char('?') + url.query();
    }
    return result;
}

QCoro::Task<Json> ConfigService::fetchConfigJson(QString url, std::optional<QString> key)
{
    const async::CancellationToken alive = m_lifetime.token();
    const bool encrypted = key && !key->trimmed().isEmpty();
    platform::http::HttpRequest request;
    request.url = QUrl(url);
    request.headers.emplace_back("Accept", "application/json");
    request.limits.connect = std::chrono::seconds(10);
    request.limits.firstByte = std::chrono::seconds(10);
    // The request is tied to the service's lifetime and can be called off while it is still
    // running.
    request.cancel = alive;
    auto sent = m_client->send(std::move(request));
    const auto response = co_await sent;
    alive.throwIfCancelled();
    // Another success status, such as 204, is refused as well.
    if (response.status != 200) {
        throw ConfigLoadException(QStringLiteral("Config request failed: HTTP %1").arg(response.status));
    }
    if (encrypted) {
        // Trimming keeps a line break at the end of the body from being taken as encrypted data.
        // If decryption fails the source has failed; the body is not tried as plain JSON.
        auto opened = DecryptService::decryptConfigData(response.text().trimmed(), *key);
        if (!opened) {
            throw ConfigLoadException(QStringLiteral("Config decryption failed for ") + url);
        }
        co_return std::move(*opened);
    }
    Json json;
    if (auto decoded = response.json()) {
        json = std::move(*decoded);
    } else {
        // Parsing the raw bytes throws on bad JSON, so the parser's own message becomes the reason
        // given for this source.
        json = Json::parse(response.body.begin(), response.body.end());
    }
    // An array or a number is valid JSON but no configuration: a body of [] ends in a message that
    // names the type "array".
    if (!json.is_object()) {
        throw ConfigLoadException(
            QStringLiteral("Unexpected JSON payload type: ") + QString::fromUtf8(json.type_name()));
    }
    co_return json;
}

} // namespace vantrel::panel
