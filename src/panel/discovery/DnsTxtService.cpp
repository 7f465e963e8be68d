/*
 * Turns domain names into API hosts through a chain of coroutines. resolveApiHosts spreads the
 * names over a few workers; a worker looks in the cache, then joins or starts a lookup, which asks
 * one resolver and, if that is slow or has no records, the others. Returned payloads go through
 * ever looser parsers and the hosts are cached per domain. Finished queries leave samples in
 * m_stats, which set the resolver order and hedge delay of later ones. The service may end during
 * an await, so coroutines check a lifetime token, taken beforehand, before they touch members
 * again.
 */
#include "panel/discovery/DnsTxtService.h"

#include "async/WithTimeout.h"
#include "async/detail/SharedOutcome.h"
#include "panel/discovery/CacheLimit.h"
#include "panel/records/AppConfig.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace vantrel::panel {

using namespace std::chrono_literals;

namespace {

constexpr int kMaxDomains = 5;
constexpr int kMaxWorkers = 3;
constexpr int kMaxHosts = 20;
constexpr std::size_t kMaxSamples = 20;
constexpr std::size_t kMaxCacheEntries = 256;
// With two resolvers and no samples yet, a silent primary lets the backup start after 220 ms, and
// that may take 1200 ms more, so one domain settles by about 1420 ms, within the limit of the
// call. A worker's second domain may not.
constexpr auto kCallLimit = 2s;
constexpr auto kQueryLimit = 1200ms;
constexpr auto kHostsLifetime = 300s;
constexpr auto kStaleLifetime = 60s;
constexpr auto kFailureLifetime = 45s;
constexpr int kTxtType = 16;

// Keeps the order of arrival and the first of any duplicates, and stops at 20 hosts however many
// are offered.
void appendNew(QStringList &into, const QStringList &hosts)
{
    for (const auto &host : hosts) {
        if (into.size() >= kMaxHosts) {
            return;
        }
        if (!into.contains(host)) {
            into.append(host);
        }
    }
}

QString unescapeTxtSegment(QString text)
{
    text.replace(QLatin1String("\\\""), QLatin1String("\""));
    text.replace(QLatin1String("\\'"), QLatin1String("'"));
    text.replace(QLatin1String("\\/"), QLatin1String("/"));
    // Double backslashes go last. Done first, they would leave single backslashes that the other
    // replacements then took for escapes: \\" must end as \" and not as a bare quote.
    text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return text;
}

QString stripWrappingQuotes(const QString &data)
{
    QString text = data.trimmed();
    // The length test keeps a lone quote mark, which both starts and ends the text, from being cut
    // as a pair.
    if (text.size() >= 2
        && ((text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
            || (text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\''))))) {
        text = text.mid(1, text.size() - 2);
    }
    return unescapeTxtSegment(text);
}

QStringList hostsFromJson(const QString &payload)
{
    const auto json = nlohmann::json::parse(payload.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return {};
    }
    const auto h = json.find("h");
    QStringList hosts;
    if (h == json.end()) {
        return {};
    }
    // One string or an array will do. Array elements that are not strings are skipped, and a value
    // of another type leaves the list empty.
    if (h->is_string()) {
        hosts.append(QString::fromStdString(h->get<std::string>()));
    } else if (h->is_array()) {
        for (const auto &element : *h) {
            if (element.is_string()) {
                hosts.append(QString::fromStdString(element.get<std::string>()));
            }
        }
    }
    return ApiHostUtils::normalizeAndDedupeApiHosts(hosts);
}

QStringList hostsFromObjectLiteral(const QString &payload)
{
    QString text = payload.trimmed();
    if (!text.startsWith(QLatin1Char('{')) || !text.endsWith(QLatin1Char('}'))) {
        return {};
    }
    // Rewrites the literal into JSON: {h:'x'} becomes {"h":'x'} and then {"h":"x"}. Only a leading
    // bare h gets quotes, while single quotes are replaced throughout, even inside values.
    static const QRegularExpression bareKey(QStringLiteral("^\\{\\s*h\\s*:"));
    text.replace(bareKey, QStringLiteral("{\"h\":"));
    text.replace(QLatin1Char('\''), QLatin1Char('"'));
    return hostsFromJson(text);
}

QStringList hostsFromFreeText(const QString &payload)
{
    // A URL ends at white space, a quote, a backslash, a comma or a closing bracket or brace, so
    // two URLs parted by a comma come out as two hosts.
    static const QRegularExpression url(
        QStringLiteral("https?://[^\\s'\"\\\\,\\]}]+"), QRegularExpression::CaseInsensitiveOption);
    QStringList hosts;
    for (auto it = url.globalMatch(payload); it.hasNext();) {
        hosts.append(it.next().captured(0));
    }
    return ApiHostUtils::normalizeAndDedupeApiHosts(hosts);
}

} // namespace

std::vector<QString> defaultDnsResolvers()
{
    return {
        QStringLiteral("https://dns.google/resolve"), QStringLiteral("https://cloudflare-dns.com/dns-query")};
}

double EndpointStats::successRate() const
{
    // No samples give 0 instead of a division by zero; 3 successes in 4 samples give 0.75.
    if (samples.empty()) {
        return 0;
    }
    return double(std::count_if(samples.begin(), samples.end(), [](const Sample &s) { return s.success; }))
        / total();
}

double EndpointStats::timeoutRate() const
{
    if (samples.empty()) {
        return 0;
    }
    return double(std::count_if(samples.begin(), samples.end(), [](const Sample &s) { return s.timedOut; }))
        / total();
}

double EndpointStats::averageLatencyMs() const
{
    if (samples.empty()) {
        // Infinity, since 0 would make a resolver without samples look like the fastest.
        return std::numeric_limits<double>::infinity();
    }
    qint64 sum = 0;
    for (const auto &sample : samples) {
        sum += sample.latencyMs;
    }
    return double(sum) / total();
}

// One hedged lookup: the primary resolver, and the backups once the hedge delay has passed or
// the primary came back without records.
struct DnsTxtService::Hedge {
    std::vector<QString> backups;
    QString domain;
    std::optional<QueryResult> primary;
    std::optional<QueryResult> backup;
    // Set by whichever comes first, the timer or an unproductive primary, so that the chain of
    // backups runs at most once per lookup.
    bool backupStarted = false;
    bool backupFinished = false;
    bool decided = false;
    async::TimerHandle timer;
    std::shared_ptr<async::detail::SharedOutcome<QStringList>> outcome
        = std::make_shared<async::detail::SharedOutcome<QStringList>>();
};

// The shared work of one call: domains still to look up (the last first) and hosts found.
struct DnsTxtService::Collection {
    QStringList queue;
    QStringList hosts;
};

DnsTxtService::DnsTxtService(
    async::Clock &clock, std::vector<QString> resolvers, std::function<QByteArray()> userAgent)
    : m_clock(clock)
    , m_resolvers(std::move(resolvers))
{
    platform::http::ClientOptions options;
    options.userAgentHook = std::move(userAgent);
    options.successStatusOnly = true;
    m_client = std::make_unique<platform::http::HttpClient>(clock, std::move(options));
}

bool DnsTxtService::isExpired(const CacheEntry &entry) const
{
    // An entry is still valid at the very moment of its expiry.
    return m_clock.now() > entry.expiresAt;
}

QStringList DnsTxtService::extractHostsFromTxtPayload(const QString &payload)
{
    // The strictest reader goes first. A JSON object without "h" gives nothing here or in the
    // second reader, but a URL under another key is still picked up by the free-text reader.
    auto hosts = hostsFromJson(payload);
    if (hosts.isEmpty()) {
        hosts = hostsFromObjectLiteral(payload);
    }
    if (hosts.isEmpty()) {
        hosts = hostsFromFreeText(payload);
    }
    return hosts;
}

QString DnsTxtService::payloadFromData(const QString &data)
{
    // A long TXT value arrives as several quoted strings, which are joined without a separator:
    // "ab" "cd" becomes abcd. The pattern steps over escaped characters, so \" does not end a
    // segment. If no segment has content, the whole text is used instead.
    static const QRegularExpression quoted(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    QString joined;
    bool any = false;
    for (auto it = quoted.globalMatch(data); it.hasNext();) {
        const auto segment = unescapeTxtSegment(it.next().captured(1));
        if (!segment.isEmpty()) {
            joined += segment;
            any = true;
        }
    }
    return any ? joined : stripWrappingQuotes(data).trimmed();
}

QCoro::Task<QStringList> DnsTxtService::resolveApiHosts(QStringList domains)
{
    QStringList kept;
    for (const auto &domain : domains) {
        const auto trimmed = domain.trimmed();
        if (!trimmed.isEmpty() && !kept.contains(trimmed)) {
            kept.append(trimmed);
            if (kept.size() == kMaxDomains) {
                break;
            }
        }
    }
    if (kept.isEmpty()) {
        co_return QStringList();
    }
    std::erase_if(m_cache, [this](const auto &entry) { return isExpired(entry.second); });
    const async::CancellationToken alive = m_lifetime.token();
    // A QCoro task starts when it is called, not when it is awaited, so the lookups are already
    // under way here.
    auto work = resolveDomainsWithLimit(kept);
    // Work cut off by the limit goes on and fills the cache for later calls.
    auto bounded = async::withTimeout(m_clock, std::move(work), kCallLimit, [] { return QStringList(); });
    QStringList hosts;
    try {
        hosts = co_await bounded;
    } catch (...) {
        hosts.clear();
    }
    // A timeout also lands below with an empty list. If two of three domains answered in time and
    // the third is still running, the hosts of those two are already in the cache and are returned
    // from there.
    if (!hosts.isEmpty()) {
        co_return hosts;
    }
    // The service may have ended during the wait, and the next line reads its cache.
    alive.throwIfCancelled();
    co_return collectCachedHosts(kept);
}

void DnsTxtService::clearCache()
{
    // Running lookups hold the old number, so cacheDomain ignores their results. Dropping
    // m_inflight makes the next request for a domain start afresh instead of joining a lookup from
    // before the clear.
    ++m_generation;
    m_cache.clear();
    m_inflight.clear();
    m_stats.clear();
}

QCoro::Task<QStringList> DnsTxtService::resolveDomainsWithLimit(QStringList domains)
{
    auto collection = std::make_shared<Collection>();
    collection->queue = domains;
    std::vector<QCoro::Task<void>> workers;
    const int count = std::min<int>(kMaxWorkers, int(domains.size()));
    for (int i = 0; i < count; ++i) {
        // Each worker runs up to its first wait as it is created, so they overlap although they
        // are awaited one by one. Hosts therefore gather in order of completion.
        workers.push_back(runWorker(collection));
    }
    for (auto &worker : workers) {
        co_await worker;
    }
    co_return collection->hosts;
}

QCoro::Task<void> DnsTxtService::runWorker(std::shared_ptr<Collection> collection)
{
    const async::CancellationToken alive = m_lifetime.token();
    // Nothing suspends between this test and takeLast, so workers taking turns cannot draw from a
    // queue another has just emptied. Once 20 hosts are found, the remaining domains are left
    // alone.
    while (!collection->queue.isEmpty() && collection->hosts.size() < kMaxHosts) {
        const QString domain = collection->queue.takeLast();
        auto lookup = resolveSingleDomain(domain);
        const auto hosts = co_await lookup;
        if (alive.isCancelled()) {
            co_return;
        }
        appendNew(collection->hosts, hosts);
    }
}

QCoro::Task<QStringList> DnsTxtService::resolveSingleDomain(QString domain)
{
    QStringList previous;
    if (const auto it = m_cache.find(domain); it != m_cache.end()) {
        // A fresh entry may be an empty list: for 45 seconds after a failed lookup the domain
        // answers with no hosts and no query is sent.
        if (!isExpired(it->second)) {
            // A copy: co_return of a non-const lvalue moves from it, which would empty the entry.
            QStringList cached = it->second.hosts;
            co_return cached;
        }
        previous = it->second.hosts;
    }
    // Taken before the lookup starts, so that a clearCache during it can be noticed.
    const auto generation = m_generation;
    auto shared = m_inflight.run(domain,
        [this, domain, generation, previous] { return queryAndParseDomain(domain, generation, previous); });
    co_return co_await shared;
}

QCoro::Task<QStringList> DnsTxtService::queryAndParseDomain(
    QString domain, quint64 generation, QStringList previous)
{
    const async::CancellationToken alive = m_lifetime.token();
    QStringList hosts;
    try {
        auto query = queryTxtPayloads(domain);
        const auto payloads = co_await query;
        for (const auto &payload : payloads) {
            appendNew(hosts, extractHostsFromTxtPayload(payload));
            if (hosts.size() >= kMaxHosts) {
                break;
            }
        }
    } catch (...) {
        // An error counts as finding no hosts, so it too is cached below and not retried at once.
        hosts.clear();
    }
    if (alive.isCancelled()) {
        co_return QStringList();
    }
    if (!hosts.isEmpty()) {
        cacheDomain(generation, domain, hosts, kHostsLifetime);
        co_return hosts;
    }
    if (!previous.isEmpty()) {
        cacheDomain(generation, domain, previous, kStaleLifetime);
        co_return previous;
    }
    cacheDomain(generation, domain, {}, kFailureLifetime);
    co_return QStringList();
}

void DnsTxtService::cacheDomain(
    quint64 generation, const QString &domain, const QStringList &hosts, std::chrono::seconds lifetime)
{
    // A lookup begun under generation 0 finds 1 here after a clearCache and must not refill the
    // emptied cache; its caller still gets the hosts.
    if (generation != m_generation) {
        return;
    }
    m_cache[domain] = CacheEntry {hosts, m_clock.now() + lifetime};
    dropEarliestExpiring(m_cache, kMaxCacheEntries);
}

// Goes through the domains in the caller's order, so the earlier ones fill the 20 places first.
// Cached failures add nothing.
QStringList DnsTxtService::collectCachedHosts(const QStringList &domains) const
{
    QStringList hosts;
    for (const auto &domain : domains) {
        if (const auto it = m_cache.find(domain); it != m_cache.end() && !isExpired(it->second)) {
            appendNew(hosts, it->second.hosts);
        }
        if (hosts.size() >= kMaxHosts) {
            break;
        }
    }
    return hosts;
}

std::vector<QString> DnsTxtService::resolveEndpointOrder() const
{
    struct Score {
        QString endpoint;
        std::size_t index;
        const EndpointStats *stats;
    };
    std::vector<Score> scores;
    bool allSampled = true;
    for (std::size_t i = 0; i < m_resolvers.size(); ++i) {
        const auto it = m_stats.find(m_resolvers[i]);
        const EndpointStats *stats = it == m_stats.end() ? nullptr : &it->second;
        // Ranking needs at least four samples for every resolver; otherwise the configured order
        // stands. It also guarantees that the stats pointers used in the sort are not null.
        allSampled = allSampled && stats && stats->total() > 3;
        scores.push_back(Score {m_resolvers[i], i, stats});
    }
    if (allSampled) {
        std::sort(scores.begin(), scores.end(), [](const Score &a, const Score &b) {
            // Later criteria only break ties: 19 successes in 20 at 600 ms rank ahead of 18 in 20
            // at 100 ms. The index comes last, so equal records keep the configured order.
            if (a.stats->successRate() != b.stats->successRate()) {
                return a.stats->successRate() > b.stats->successRate();
            }
            if (a.stats->timeoutRate() != b.stats->timeoutRate()) {
                return a.stats->timeoutRate() < b.stats->timeoutRate();
            }
            if (a.stats->averageLatencyMs() != b.stats->averageLatencyMs()) {
                return a.stats->averageLatencyMs() < b.stats->averageLatencyMs();
            }
            return a.index < b.index;
        });
    }
    std::vector<QString> order;
    for (const auto &score : scores) {
        order.push_back(score.endpoint);
    }
    return order;
}

std::chrono::milliseconds DnsTxtService::resolveHedgeDelay(const QString &resolver) const
{
    const auto it = m_stats.find(resolver);
    // The faster the primary usually is, the longer it is given before a backup joins in: an
    // average of 200 ms allows 320 ms, one of 600 ms only 180 ms. With fewer than four samples the
    // wait is 220 ms.
    if (it == m_stats.end() || it->second.total() < 4) {
        return 220ms;
    }
    const double average = it->second.averageLatencyMs();
    if (average <= 250) {
        return 320ms;
    }
    if (average <= 500) {
        return 260ms;
    }
    if (average <= 800) {
        return 180ms;
    }
    return 120ms;
}

QCoro::Task<QStringList> DnsTxtService::queryTxtPayloads(QString domain)
{
    const auto order = resolveEndpointOrder();
    if (order.empty()) {
        co_return QStringList();
    }
    if (order.size() == 1) {
        auto only = queryEndpointWithTimeout(order.front(), domain);
        const auto result = co_await only;
        co_return result.ok ? result.payloads : QStringList();
    }
    auto hedge = std::make_shared<Hedge>();
    hedge->domain = domain;
    hedge->backups.assign(order.begin() + 1, order.end());
    // The hedge owns the timer; a callback holding the hedge strongly would form a cycle and could
    // keep both alive.
    const std::weak_ptr<Hedge> weak = hedge;
    hedge->timer
        = m_clock.singleShot(resolveHedgeDelay(order.front()), [this, weak, alive = m_lifetime.token()] {
              const auto held = weak.lock();
              if (held && !held->backupStarted && !held->decided && !alive.isCancelled()) {
                  held->backupStarted = true;
                  runFallbackChain(held, held->backups, held->domain);
              }
          });
    // Runs on without being awaited, keeping the hedge alive through its own parameter. The timer
    // has to be set before this, because runPrimary cancels it when the answer is in.
    runPrimary(hedge, order.front(), domain);
    auto outcome = hedge->outcome;
    co_return co_await outcome->wait();
}

QCoro::Task<void> DnsTxtService::runPrimary(std::shared_ptr<Hedge> hedge, QString resolver, QString domain)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto query = queryEndpointWithTimeout(resolver, domain);
    const auto result = co_await query;
    // A backup has already supplied the records, so this late answer is dropped.
    if (hedge->decided) {
        co_return;
    }
    if (alive.isCancelled()) {
        giveUp(*hedge);
        co_return;
    }
    hedge->primary = result;
    // The timer has no more use: either the primary decides, or the backups start right here. A
    // primary that fails after 50 ms thus does not wait for the hedge delay to pass.
    hedge->timer.cancel();
    if (!(result.ok && !result.payloads.isEmpty()) && !hedge->backupStarted) {
        hedge->backupStarted = true;
        runFallbackChain(hedge, hedge->backups, domain);
    }
    completeIfReady(hedge);
}

QCoro::Task<void> DnsTxtService::runFallbackChain(
    std::shared_ptr<Hedge> hedge, std::vector<QString> backups, QString domain)
{
    const async::CancellationToken alive = m_lifetime.token();
    QueryResult chain;
    // Backups are asked one after another until one returns records. If none does, ok still tells
    // whether at least one of them answered properly.
    for (const auto &resolver : backups) {
        auto query = queryEndpointWithTimeout(resolver, domain);
        const auto result = co_await query;
        if (alive.isCancelled()) {
            giveUp(*hedge);
            co_return;
        }
        if (result.ok && !result.payloads.isEmpty()) {
            chain = result;
            break;
        }
        chain.ok = chain.ok || result.ok;
    }
    hedge->backup = chain;
    hedge->backupFinished = true;
    completeIfReady(hedge);
}

void DnsTxtService::giveUp(Hedge &hedge)
{
    // Touches the hedge alone and no member of the service, so it can run after the service has
    // ended. Without it the waiter would never resume.
    if (!hedge.decided) {
        hedge.decided = true;
        hedge.timer.cancel();
        hedge.outcome->resolve(QStringList());
    }
}

void DnsTxtService::completeIfReady(const std::shared_ptr<Hedge> &hedge)
{
    if (hedge->decided) {
        return;
    }
    std::optional<QStringList> decision;
    // The primary's records win if both sides have some, but a backup's records do not wait for a
    // pending primary. No hosts is decided only when the primary is done and no backup is still
    // running: a primary empty at 300 ms waits for a backup started at 220 ms.
    if (hedge->primary && hedge->primary->ok && !hedge->primary->payloads.isEmpty()) {
        decision = hedge->primary->payloads;
    } else if (hedge->backup && hedge->backup->ok && !hedge->backup->payloads.isEmpty()) {
        decision = hedge->backup->payloads;
    } else if (hedge->primary && (!hedge->backupStarted || hedge->backupFinished)) {
        decision = QStringList();
    }
    if (decision) {
        // Marked before resolving, so whatever resumes from it already finds the hedge closed.
        hedge->decided = true;
        hedge->timer.cancel();
        hedge->outcome->resolve(*decision);
    }
}

QCoro::Task<DnsTxtService::QueryResult> DnsTxtService::queryEndpointWithTimeout(
    QString resolver, QString domain)
{
    const auto started = m_clock.now();
    const async::CancellationToken alive = m_lifetime.token();
    async::CancellationSource cancel;
    // The query ends at its limit or with this service, whichever comes first.
    const async::LinkedCancellation stop {cancel.token(), alive};
    bool timedOut = false;
    auto query = queryTxtPayloadsFromEndpoint(resolver, domain, stop.token());
    auto bounded = async::withTimeout(m_clock, std::move(query), kQueryLimit, [&timedOut] {
        timedOut = true;
        return QueryResult();
    });
    QueryResult result;
    try {
        result = co_await bounded;
    } catch (...) {
        result = QueryResult();
    }
    if (alive.isCancelled()) {
        co_return QueryResult();
    }
    if (timedOut) {
        // The request itself is dropped, not left to its own connection limits.
        cancel.cancel();
    }
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now() - started).count();
    // A timeout counts as a failure with a latency near 1200 ms, which raises the average: 100,
    // 100, 100 and 1200 give 375 ms, and so a hedge delay of 260 ms. The clamp covers a clock that
    // steps back.
    recordEndpointStat(resolver, EndpointStats::Sample {result.ok, timedOut, std::max<qint64>(0, elapsed)});
    co_return result;
}

void DnsTxtService::recordEndpointStat(const QString &resolver, EndpointStats::Sample sample)
{
    auto &samples = m_stats[resolver].samples;
    samples.push_back(sample);
    while (samples.size() > kMaxSamples) {
        samples.pop_front();
    }
}

QCoro::Task<DnsTxtService::QueryResult> DnsTxtService::queryTxtPayloadsFromEndpoint(
    QString resolver, QString domain, async::CancellationToken cancel)
{
    QUrl url(resolver);
    QUrlQuery query(url);
    // Replaces these two parameters and keeps others the resolver's URL may carry.
    query.removeAllQueryItems(QStringLiteral("name"));
    query.removeAllQueryItems(QStringLiteral("type"));
    query.addQueryItem(QStringLiteral("name"), domain);
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("TXT"));
    url.setQuery(query);

    platform::http::HttpRequest request;
    request.url = url;
    request.headers.emplace_back("Accept", "application/dns-json");
    // Both limits exceed the 1200 ms given to the query as a whole, so in queryEndpointWithTimeout
    // that one runs out first.
    request.limits.connect = 4s;
    request.limits.firstByte = 4s;
    request.cancel = std::move(cancel);
    nlohmann::json answer;
    try {
        auto sent = m_client->send(std::move(request));
        const auto response = co_await sent;
        answer = nlohmann::json::parse(response.body.begin(), response.body.end(), nullptr, false);
    } catch (...) {
        co_return QueryResult();
    }
    if (answer.is_discarded() || !answer.is_object()) {
        co_return QueryResult();
    }
    // From here on the resolver has answered: a reply without TXT records is a success with no
    // payloads, and only a failed request or an unreadable body counts against it in the samples.
    QueryResult result {true, {}};
    const auto records = answer.find("Answer");
    if (records == answer.end() || !records->is_array()) {
        co_return result;
    }
    for (const auto &record : *records) {
        if (!record.is_object()) {
            continue;
        }
        const auto type = record.find("type");
        // An answer may also hold other record types, such as the CNAME that led to the TXT
        // record. A record whose type is absent or not an integer is kept.
        if (type != record.end() && type->is_number_integer() && type->get<qint64>() != kTxtType) {
            continue;
        }
        const auto data = record.find("data");
        QString text;
        if (data != record.end()) {
            text = QString::fromStdString(data->is_string() ? data->get<std::string>() : data->dump());
        }
        if (text.isEmpty()) {
            continue;
        }
        const auto payload = payloadFromData(text);
        if (!payload.isEmpty()) {
            result.payloads.append(payload);
        }
    }
    co_return result;
}

} // namespace vantrel::panel
