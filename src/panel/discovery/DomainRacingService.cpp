/*
 * Races HTTP probes against candidate domains, directly and through proxies as the options allow,
 * and returns the first that answers acceptably. A call looks in the cache first, then joins or
 * starts a race under the same key, so inputs that normalise alike share one result. The race
 * turns each pair of domain and route into a probe with its own HTTP client and puts one timeout
 * over them all. Only winners are cached; a race without one is run again by the next call. Probes
 * can outlast the service, so a resumed coroutine asks a lifetime token before it touches a
 * member.
 */
#include "panel/discovery/DomainRacingService.h"

#include "async/FirstSuccess.h"
#include "async/WithTimeout.h"
#include "panel/discovery/CacheLimit.h"

#include <QObject>
#include <QScopeGuard>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace vantrel::panel {

using platform::http::HttpClient;
using platform::http::HttpRequest;
using platform::http::HttpResponse;

// One route to one candidate. The same value goes into the probe and comes back as the winner,
// with the domain as the caller wrote it and latencyMs at 0 until an answer has arrived.
struct DomainRacingService::Probe {
    QString domain;
    bool viaProxy = false;
    std::optional<QString> proxyUrl;
    qint64 latencyMs = 0;
};

namespace {

// Lists that differ in order, case, surrounding blanks or repeats give the same key part: "
// B.com", "a.com", "b.com" becomes ["a.com","b.com"].
nlohmann::ordered_json keyList(const QStringList &values)
{
    std::vector<std::string> texts;
    for (const auto &value : values) {
        const auto trimmed = value.trimmed().toLower();
        if (!trimmed.isEmpty()) {
            texts.push_back(trimmed.toStdString());
        }
    }
    std::sort(texts.begin(), texts.end());
    // unique removes equal neighbours and no others, so it depends on the sort before it.
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

} // namespace

// The clock is held by reference, in the member and in the default factory, so it must outlive the
// service.
DomainRacingService::DomainRacingService(
    async::Clock &clock, UserAgent userAgent, ClientFactory factory, RaceLimits limits)
    : m_clock(clock)
    , m_userAgent(std::move(userAgent))
    , m_factory(std::move(factory))
    , m_limits(limits)
{
    if (!m_factory) {
        m_factory = [&clock](const std::optional<QString> &proxyUrl) -> std::unique_ptr<HttpClient> {
            if (proxyUrl) {
                // A null client makes the probe fail, so a direct connection is not reported as
                // one through the proxy.
                return nullptr;
            }
            return platform::http::createRawHttpClient(clock);
        };
    }
}

QString DomainRacingService::buildRaceCacheKey(const QStringList &domains, const RaceOptions &options)
{
    nlohmann::ordered_json key;
    key["domains"] = keyList(domains);
    // The path goes in as given, so "/A" and "/a" are raced and cached apart.
    key["testPath"] = options.testPath.toStdString();
    key["forceHttpsResult"] = false;
    key["preserveInputScheme"] = true;
    key["proxyUrls"] = keyList(options.proxyUrls);
    key["includeDirect"] = options.includeDirect;
    return QString::fromStdString(key.dump());
}

QString DomainRacingService::buildTestUrl(const QString &domain, const QString &testPath)
{
    QString url = domain;
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://"))) {
        url.prepend(QLatin1String("https://"));
    }
    if (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
    }
    if (testPath.isEmpty()) {
        return url;
    }
    return url + (testPath.startsWith(QLatin1Char('/')) ? testPath : QLatin1Char('/') + testPath);
}

// Decides twice in a probe: whether the body is read at all, and whether it is then judged. It
// compares the end of the path, so any prefix is accepted but a trailing query string is not.
bool DomainRacingService::requiresJsonHealthResponse(const QString &testPath)
{
    const auto path = testPath.trimmed().toLower();
    return path.endsWith(QLatin1String("/guest/comm/config"))
        || path.endsWith(QLatin1String("/user/comm/config"));
}

bool DomainRacingService::isExpectedPanelHealthResponse(const HttpResponse &response)
{
    const auto body = response.body;
    const auto start
        = std::find_if_not(body.begin(), body.end(), [](char c) { return std::isspace(uchar(c)); });
    // A body that starts like JSON is accepted without a JSON content type. An array gets past
    // this test but is refused below, where {"data":{}} passes and {"data":null} does not.
    const bool bodyLooksLikeJson = start != body.end() && (*start == '{' || *start == '[');
    if (!response.isJson() && !bodyLooksLikeJson) {
        return false;
    }
    const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return false;
    }
    const auto data = json.find("data");
    return data != json.end() && data->is_object();
}

QCoro::Task<std::optional<DomainRacingResult>> DomainRacingService::raceSelectFastestDomain(
    QStringList domains, RaceOptions options)
{
    if (domains.isEmpty()) {
        co_return std::nullopt;
    }
    const QString key = buildRaceCacheKey(domains, options);
    if (const auto it = m_cache.find(key); it != m_cache.end()) {
        // An entry still counts at the exact moment it expires; after that it is erased and a new
        // race fills the key.
        if (m_clock.now() <= it->second.expiresAt) {
            // A copy: co_return of a non-const lvalue moves from it, which would empty the entry.
            DomainRacingResult cached = it->second.result;
            co_return cached;
        }
        m_cache.erase(it);
    }
    auto shared = m_inflight.run(
        key, [this, key, domains, options, alive = m_lifetime.token()]() -> QCoro::Task<Outcome> {
            auto race = raceUncached(domains, options);
            auto winner = co_await race;
            // The token is a copy held by the lambda, so it can be asked after the service has
            // gone, when caching through this would be invalid.
            if (winner && !alive.isCancelled()) {
                cacheRaceResult(key, *winner);
            }
            co_return winner;
        });
    co_return co_await shared;
}

// Running races are dropped along with the winners, since a later caller with the same key could
// otherwise join a race begun before the clear.
void DomainRacingService::clearCache()
{
    m_cache.clear();
    m_inflight.clear();
}

void DomainRacingService::cacheRaceResult(const QString &key, const DomainRacingResult &result)
{
    m_cache[key] = CacheEntry {result, m_clock.now() + m_limits.cacheLifetime};
    // Trimming follows the insert so that the new entry counts towards the capacity. With one
    // lifetime for all entries, the earliest to expire is the one written longest ago.
    dropEarliestExpiring(m_cache, m_limits.cacheCapacity);
}

QCoro::Task<DomainRacingService::Outcome> DomainRacingService::raceUncached(
    QStringList domains, RaceOptions options)
{
    // Three domains with a direct route and two proxies make 3 x 3 = 9 attempts. Each lambda
    // copies its probe and path, because the loop variables are gone by the time the race runs.
    std::vector<async::Attempt<Probe>> attempts;
    for (const auto &domain : domains) {
        std::vector<Probe> probes;
        if (options.includeDirect) {
            probes.push_back(Probe {domain, false, std::nullopt, 0});
        }
        for (const auto &proxyUrl : options.proxyUrls) {
            probes.push_back(Probe {domain, true, proxyUrl, 0});
        }
        for (auto &probe : probes) {
            attempts.push_back([this, probe, testPath = options.testPath](async::CancellationToken cancel) {
                return testSingleDomain(probe, testPath, std::move(cancel));
            });
        }
    }
    // Reached when direct probes are off and there are no proxies.
    if (attempts.empty()) {
        co_return std::nullopt;
    }
    auto race = async::firstSuccess(std::move(attempts));
    auto bounded
        = async::withTimeout(m_clock, std::move(race), m_limits.race, [] { return std::optional<Probe>(); });
    auto winner = co_await bounded;
    if (!winner) {
        co_return std::nullopt;
    }
    co_return DomainRacingResult {winner->domain, winner->viaProxy,
        winner->viaProxy ? winner->proxyUrl : std::nullopt, winner->latencyMs};
}

QCoro::Task<std::optional<DomainRacingService::Probe>> DomainRacingService::testSingleDomain(
    Probe probe, QString testPath, async::CancellationToken cancel)
{
    if (cancel.isCancelled()) {
        co_return std::nullopt;
    }
    const async::CancellationToken alive = m_lifetime.token();
    // Timing starts before the client is made, so the latency includes its creation as well as the
    // connection and answer.
    const auto started = m_clock.now();
    auto client = m_factory(probe.viaProxy ? probe.proxyUrl : std::nullopt);
    if (!client) {
        co_return std::nullopt;
    }
    // A probe can end inside its own reply's signals: a reply that is aborted (a loser of the
    // race, a head-only answer) tells its end while it aborts. The client, and its replies with
    // it, go once the event loop is back, not under the reply's feet.
    const auto releaseLater = qScopeGuard([&client] {
        // With a holder the event loop deletes; a holder still waiting when the program ends is
        // left, since a network manager must not go while the application does.
        auto *holder = new QObject();
        // The lambda does nothing when called; it owns the client, which is freed when the
        // holder's deletion drops the connection.
        QObject::connect(
            holder, &QObject::destroyed, [doomed = std::shared_ptr<HttpClient>(std::move(client))] {});
        holder->deleteLater();
    });
    HttpRequest request;
    request.url = QUrl(buildTestUrl(probe.domain, testPath));
    if (!request.url.isValid()) {
        co_return std::nullopt;
    }
    const QByteArray userAgent = m_userAgent ? m_userAgent() : QByteArray();
    if (!userAgent.isEmpty()) {
        request.headers.emplace_back("user-agent", userAgent);
    }
    request.headers.emplace_back("accept", "*/*");
    request.limits.connect = m_limits.connect;
    request.limits.firstByte = m_limits.firstByte;
    request.limits.whole = m_limits.probe;
    // Only a health answer is judged by its body; any other probe ends with the answer's head,
    // so a large configuration source is as fast as a small one.
    const bool readsBody = requiresJsonHealthResponse(testPath);
    if (readsBody) {
        request.limits.maxBytes = m_limits.maxBodyBytes;
    } else {
        request.headOnly = true;
    }
    // The probe ends with its race or with this service, whichever goes first.
    const async::LinkedCancellation stop {cancel, alive};
    request.cancel = stop.token();
    std::optional<HttpResponse> response;
    try {
        auto sent = client->send(std::move(request));
        response.emplace(co_await sent);
    } catch (...) {
        co_return std::nullopt;
    }
    // This must precede the clock read below, which goes through a member of the service.
    if (alive.isCancelled()) {
        co_return std::nullopt;
    }
    probe.latencyMs = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now() - started).count();
    // Any 2xx passes and a 301 does not. A probe cancelled while it waited gives no winner, even
    // with a good answer.
    if (cancel.isCancelled() || response->status < 200 || response->status > 299) {
        co_return std::nullopt;
    }
    if (requiresJsonHealthResponse(testPath) && !isExpectedPanelHealthResponse(*response)) {
        co_return std::nullopt;
    }
    co_return probe;
}

} // namespace vantrel::panel
