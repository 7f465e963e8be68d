#pragma once

#include "async/Clock.h"
#include "async/Lifetime.h"
#include "async/SingleFlight.h"
#include "platform/http/HttpClient.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vantrel::panel {

// The winner of a race between candidate addresses of one service.
struct DomainRacingResult {
    // The candidate exactly as the race was given it.
    QString domain;
    bool viaProxy = false;
    // The proxy that carried the winning probe; none for a direct probe.
    std::optional<QString> proxyUrl;
    qint64 latencyMs = 0;

    bool operator==(const DomainRacingResult &) const = default;
};

struct RaceOptions {
    bool includeDirect = true;
    QStringList proxyUrls;
    // Appended to each candidate; the panel's guest configuration path asks for a JSON health body.
    QString testPath;
};

struct RaceLimits {
    std::chrono::milliseconds connect = std::chrono::seconds(5);
    std::chrono::milliseconds firstByte = std::chrono::seconds(8);
    // One probe from start to the end of its body.
    std::chrono::milliseconds probe = std::chrono::seconds(20);
    // A health body larger than this is not a health answer.
    qint64 maxBodyBytes = qint64(1) << 20;
    // No race waits longer than this for a winner, whatever its probes do.
    std::chrono::milliseconds race = std::chrono::seconds(25);
    std::chrono::milliseconds cacheLifetime = std::chrono::seconds(60);
    std::size_t cacheCapacity = 64;
};

// Probes every candidate at once and gives the first that answers, with winners cached per set of
// candidates and options, and a race that is running shared by every caller asking the same.
class DomainRacingService final {
public:
    // A client for one probe: direct when the proxy URL is none, else tunnelled through it; none
    // when the proxy cannot be used.
    using ClientFactory
        = std::function<std::unique_ptr<platform::http::HttpClient>(const std::optional<QString> &proxyUrl)>;
    using UserAgent = std::function<QByteArray()>;

    // Without a factory, probes go direct and probes through a proxy fail.
    DomainRacingService(
        async::Clock &clock, UserAgent userAgent, ClientFactory factory = {}, RaceLimits limits = {});

    // None when no probe succeeded; never fails.
    QCoro::Task<std::optional<DomainRacingResult>> raceSelectFastestDomain(
        QStringList domains, RaceOptions options = {});
    void clearCache();

    static QString buildRaceCacheKey(const QStringList &domains, const RaceOptions &options);
    static QString buildTestUrl(const QString &domain, const QString &testPath);
    static bool requiresJsonHealthResponse(const QString &testPath);
    static bool isExpectedPanelHealthResponse(const platform::http::HttpResponse &response);

private:
    struct Probe;
    struct CacheEntry {
        DomainRacingResult result;
        async::TimePoint expiresAt;
    };
    using Outcome = std::optional<DomainRacingResult>;

    QCoro::Task<Outcome> raceUncached(QStringList domains, RaceOptions options);
    QCoro::Task<std::optional<Probe>> testSingleDomain(
        Probe probe, QString testPath, async::CancellationToken cancel);
    void cacheRaceResult(const QString &key, const DomainRacingResult &result);

    async::Clock &m_clock;
    UserAgent m_userAgent;
    ClientFactory m_factory;
    RaceLimits m_limits;
    std::map<QString, CacheEntry> m_cache;
    async::SingleFlight<QString, Outcome> m_inflight;
    // Last: it ends first, aborting the probes in flight, so no answer resumes into this service.
    async::Lifetime m_lifetime;
};

} // namespace vantrel::panel
