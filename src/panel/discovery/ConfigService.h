#pragma once

#include "async/Clock.h"
#include "async/Lifetime.h"
#include "panel/discovery/DomainRacingService.h"
#include "panel/records/AppConfig.h"
#include "platform/http/HttpClient.h"
#include "runtime/ConfigFileLoader.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vantrel::panel {

// A failure to load the remote app configuration; its text is the message alone.
class ConfigLoadException final : public std::runtime_error {
public:
    explicit ConfigLoadException(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// One place the app configuration is fetched from; a source with a key serves an encrypted body.
struct ConfigSource {
    QString url;
    std::optional<QString> encryptionKey;
};

// Fetches the panel's app configuration from the built-in remote sources: the fastest first, then
// in declared order, and the whole pass again after a growing back-off.
class ConfigService final {
public:
    using SourceReader = std::function<std::vector<runtime::RemoteConfigSourceEntry>()>;
    using DebugSink = std::function<void(const QString &)>;

    ConfigService(async::Clock &clock, DomainRacingService &racing, SourceReader sources,
        std::function<QByteArray()> userAgent, DebugSink debug = {});

    // Fails with ConfigLoadException or the HTTP client's own error.
    QCoro::Task<AppConfig> loadConfig(int maxAttempts);

    // Host (lower case), a port other than the scheme's default, path without one trailing "/"
    // and query: an http and an https URL of the same place compare equal.
    static QString normalizeUrl(const QString &text);
    static std::optional<ConfigSource> matchSourceByUrl(
        const std::vector<ConfigSource> &sources, const QString &url);

private:
    const std::vector<ConfigSource> &loadConfigSources();
    QCoro::Task<AppConfig> loadConfigFromSources(std::vector<ConfigSource> sources);
    QCoro::Task<std::optional<ConfigSource>> selectFastestConfigSource(std::vector<ConfigSource> remaining);
    QCoro::Task<Json> fetchConfigJson(QString url, std::optional<QString> key);
    void debug(const QString &line) const;

    async::Clock &m_clock;
    DomainRacingService &m_racing;
    SourceReader m_readSources;
    DebugSink m_debug;
    std::unique_ptr<platform::http::HttpClient> m_client;
    std::optional<std::vector<ConfigSource>> m_sources;
    // Last: it ends first, so no answer or retry resumes into this service.
    async::Lifetime m_lifetime;
};

} // namespace vantrel::panel
