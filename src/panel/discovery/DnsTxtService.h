#pragma once

#include "async/Clock.h"
#include "async/Lifetime.h"
#include "async/SingleFlight.h"
#include "platform/http/HttpClient.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::panel {

// The two public DNS-over-HTTPS resolvers with the JSON interface, in their fixed order.
std::vector<QString> defaultDnsResolvers();

// Recent record of one resolver: the last 20 queries.
struct EndpointStats {
    struct Sample {
        bool success = false;
        bool timedOut = false;
        qint64 latencyMs = 0;
    };
    std::deque<Sample> samples;

    int total() const { return int(samples.size()); }
    double successRate() const;
    double timeoutRate() const;
    double averageLatencyMs() const;
};

// Finds further API base URLs in the TXT records of the configuration's discovery domains, over
// DNS-over-HTTPS only, within 2 seconds a call: hedged queries across the two resolvers, per-domain
// caching of hosts, stale hosts and failures, and lookups shared while they run.
class DnsTxtService final {
public:
    DnsTxtService(async::Clock &clock, std::vector<QString> resolvers = defaultDnsResolvers(),
        std::function<QByteArray()> userAgent = {});

    // Never fails; an empty list when nothing is known.
    QCoro::Task<QStringList> resolveApiHosts(QStringList domains);
    // Forgets every cached answer, pending lookup and resolver sample; lookups still running give
    // their hosts to their callers but no longer write into the cache.
    void clearCache();

    // The hosts one TXT payload names: as JSON {"h": …}, as an object literal with single quotes,
    // or any http(s) URLs in free text, whichever reader finds some first.
    static QStringList extractHostsFromTxtPayload(const QString &payload);
    // A TXT "data" value as one payload: its quoted character-strings joined, or the text unquoted.
    static QString payloadFromData(const QString &data);

    const std::map<QString, EndpointStats> &endpointStats() const { return m_stats; }
    std::vector<QString> resolveEndpointOrder() const;
    std::chrono::milliseconds resolveHedgeDelay(const QString &resolver) const;

private:
    struct CacheEntry {
        QStringList hosts;
        async::TimePoint expiresAt;
    };
    struct QueryResult {
        bool ok = false;
        QStringList payloads;
    };
    struct Hedge;
    struct Collection;

    bool isExpired(const CacheEntry &entry) const;
    QCoro::Task<QStringList> resolveDomainsWithLimit(QStringList domains);
    QCoro::Task<void> runWorker(std::shared_ptr<Collection> collection);
    QCoro::Task<QStringList> resolveSingleDomain(QString domain);
    QCoro::Task<QStringList> queryAndParseDomain(QString domain, quint64 generation, QStringList previous);
    QCoro::Task<QStringList> queryTxtPayloads(QString domain);
    QCoro::Task<void> runPrimary(std::shared_ptr<Hedge> hedge, QString resolver, QString domain);
    QCoro::Task<void> runFallbackChain(
        std::shared_ptr<Hedge> hedge, std::vector<QString> backups, QString domain);
    void completeIfReady(const std::shared_ptr<Hedge> &hedge);
    // Ends a lookup whose service went: its waiter hears no hosts.
    static void giveUp(Hedge &hedge);
    QCoro::Task<QueryResult> queryEndpointWithTimeout(QString resolver, QString domain);
    QCoro::Task<QueryResult> queryTxtPayloadsFromEndpoint(
        QString resolver, QString domain, async::CancellationToken cancel);
    void recordEndpointStat(const QString &resolver, EndpointStats::Sample sample);
    void cacheDomain(
        quint64 generation, const QString &domain, const QStringList &hosts, std::chrono::seconds lifetime);
    QStringList collectCachedHosts(const QStringList &domains) const;

    async::Clock &m_clock;
    std::vector<QString> m_resolvers;
    std::unique_ptr<platform::http::HttpClient> m_client;
    std::map<QString, CacheEntry> m_cache;
    async::SingleFlight<QString, QStringList> m_inflight;
    std::map<QString, EndpointStats> m_stats;
    quint64 m_generation = 0;
    // Last: it ends first, aborting the queries in flight, so no answer resumes into this service.
    async::Lifetime m_lifetime;
};

} // namespace vantrel::panel
