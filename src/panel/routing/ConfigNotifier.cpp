#include "panel/routing/ConfigNotifier.h"

#include "panel/discovery/ConfigService.h"
#include "panel/discovery/DnsTxtService.h"
#include "panel/records/PanelErrors.h"
#include "panel/records/PanelProxyEndpoint.h"
#include "panel/routing/FallbackProxyService.h"
#include "panel/storage/StorageService.h"

#include <nlohmann/json.hpp>

#include <exception>

namespace vantrel::panel {

using ApiHostUtils::normalizeAndDedupeApiHosts;

namespace {

QString failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

nlohmann::ordered_json textArray(const QStringList &texts)
{
    auto array = nlohmann::ordered_json::array();
    for (const auto &text : texts) {
        array.push_back(text.toStdString());
    }
    return array;
}

} // namespace

ConfigNotifier::ConfigNotifier(ConfigNotifierServices services)
    : m_clock(services.clock)
    , m_configService(services.configService)
    , m_dnsTxt(services.dnsTxt)
    , m_racing(services.racing)
    , m_storage(services.storage)
    , m_fallback(services.fallback)
    , m_debug(std::move(services.debug))
    , m_runningProxyUrl(std::move(services.runningProxyUrl))
    , m_container(std::make_shared<state::State<ConfigState, ConfigState>>(m_store,
          state::Lens<ConfigState, ConfigState> {
              [](const ConfigState &root) -> const ConfigState & { return root; },
              [](ConfigState &root, ConfigState value) { root = std::move(value); }}))
{
}

state::Subscription ConfigNotifier::listen(
    QObject *context, state::Listener<ConfigState> function, state::Delivery delivery)
{
    return m_container->listen(context, std::move(function), delivery);
}

void ConfigNotifier::debug(const QString &line) const
{
    if (m_debug) {
        m_debug(line);
    }
}

bool ConfigNotifier::userProxyStopped() const
{
    return m_runningProxyUrl && !m_runningProxyUrl();
}

std::optional<QString> ConfigNotifier::runningProxyUrl() const
{
    return m_runningProxyUrl ? m_runningProxyUrl() : std::nullopt;
}

bool ConfigNotifier::userProxyRunsAt(const QString &url) const
{
    if (!m_runningProxyUrl) {
        return true;
    }
    const std::optional<QString> running = m_runningProxyUrl();
    return running && PanelProxyEndpoint::isSameUrl(running, url);
}

bool ConfigNotifier::proxyMovedSince(const ProxyMark &mark) const
{
    const std::optional<QString> running = runningProxyUrl();
    if (m_proxyTurns != mark.turns || running.has_value() != mark.url.has_value()) {
        return true;
    }
    return running && !PanelProxyEndpoint::isSameUrl(running, mark.url);
}

QCoro::Task<void> ConfigNotifier::runShared(Outcome outcome, std::function<QCoro::Task<void>()> work,
    std::function<void()> done, async::CancellationToken alive)
{
    std::exception_ptr error;
    try {
        auto running = work();
        co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    // Its callers still hear the end; the bookkeeping went with this notifier.
    if (!alive.isCancelled()) {
        done();
    } else if (!error) {
        error = std::make_exception_ptr(async::Cancelled());
    }
    if (error) {
        outcome->fail(error);
    } else {
        outcome->resolve(true);
    }
}

QCoro::Task<void> ConfigNotifier::awaitShared(Outcome outcome)
{
    co_await outcome->wait();
}

QCoro::Task<void> ConfigNotifier::restoreCachedConfig()
{
    Outcome outcome = m_restore;
    if (!outcome) {
        outcome = std::make_shared<async::detail::SharedOutcome<bool>>();
        m_restore = outcome;
        runShared(
            outcome,
            [this, alive = m_lifetime.token()]() -> QCoro::Task<void> {
                try {
                    auto reading = m_storage.getCachedAppConfigEntry();
                    const std::optional<CachedAppConfig> entry = co_await reading;
                    alive.throwIfCancelled();
                    if (entry) {
                        const bool stale = entry->isStale(m_clock.currentDateTime());
                        change([&](ConfigState &next) {
                            next.cachedConfig = std::make_shared<const AppConfig>(entry->config);
                            next.cachedConfigSavedAt = entry->savedAt;
                            next.cachedConfigStale = stale;
                        });
                    }
                } catch (...) {
                    // An unreadable cache is no cache.
                }
            },
            [this, outcome] {
                if (m_restore == outcome) {
                    m_restore.reset();
                }
            },
            m_lifetime.token());
    }
    return awaitShared(outcome);
}

QCoro::Task<void> ConfigNotifier::loadConfig(bool allowFallback, int maxAttempts)
{
    const LoadArguments arguments {allowFallback, maxAttempts};
    if (m_load && m_loadArguments == arguments) {
        return awaitShared(m_load);
    }
    auto outcome = std::make_shared<async::detail::SharedOutcome<bool>>();
    // Replaces any other pending load, which still runs to its end.
    m_load = outcome;
    m_loadArguments = arguments;
    runShared(
        outcome, [this, arguments] { return loadConfigInternal(arguments); },
        [this, arguments] {
            // Equal arguments, not the same run: a later equal load is forgotten with it.
            if (m_loadArguments == arguments) {
                m_load.reset();
                m_loadArguments.reset();
            }
        },
        m_lifetime.token());
    return awaitShared(outcome);
}

QCoro::Task<void> ConfigNotifier::loadConfigInternal(LoadArguments arguments)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto restoring = restoreCachedConfig();
    co_await restoring;
    alive.throwIfCancelled();
    change([](ConfigState &next) {
        next.isLoading = true;
        next.error.reset();
    });

    std::exception_ptr failure;
    try {
        auto loading = m_configService.loadConfig(arguments.maxAttempts);
        const AppConfig loaded = co_await loading;
        alive.throwIfCancelled();
        const SharedAppConfig fresh = std::make_shared<const AppConfig>(loaded);
        RouteResolution route;
        std::optional<QString> chosen;
        // A road found while the user's proxy stopped, started or moved says nothing of the road
        // now (its failure may be the stop's own, and a refused fallback was refused for a proxy
        // that no longer runs): it is resolved once more, on what runs now and with the fallback
        // as the caller would allow it now. Only a direct answer stands whatever the proxy did.
        bool allowFallback = arguments.allowFallback;
        for (int round = 0; round < kLoadRounds; ++round) {
            const ProxyMark mark = proxyMark();
            auto resolving = resolveApiRoute(fresh, allowFallback);
            route = co_await resolving;
            alive.throwIfCancelled();
            if (route.resolved) {
                auto selecting = selectStableActiveApiUrl(route);
                chosen = co_await selecting;
                alive.throwIfCancelled();
            }
            const bool direct = route.resolved && !route.apiNeedsProxy;
            const bool throughGone = route.proxyUrl && *route.proxyUrl != FallbackProxyService::proxyUrl()
                && !userProxyRunsAt(*route.proxyUrl);
            // A client that is closing races nothing more: its parts go next.
            if (direct || (!proxyMovedSince(mark) && !throughGone) || m_fallback.closing()) {
                break;
            }
            allowFallback = allowFallback || userProxyStopped() || m_fallback.isActive();
        }
        if (!route.resolved && m_reactivation && userProxyStopped()) {
            // The stop's reactivation is bringing the route back for the panel: the road is its
            // to decide (it goes offline itself when the route cannot carry the panel). Ending
            // the route or going offline here would undo what it brings.
            const QDateTime now = m_clock.currentDateTime();
            change([&](ConfigState &next) {
                next.config = fresh;
                next.cachedConfig = fresh;
                next.isLoading = false;
                next.error.reset();
                next.offlineMode = false;
                next.cachedConfigSavedAt = now;
                next.cachedConfigStale = false;
            });
            m_storage.saveCachedAppConfig(loaded);
            co_return;
        }
        if (!route.resolved) {
            // A configuration is at hand, so this always succeeds.
            enterOfflineMode(route.error.value_or(QString()), fresh);
            auto stopping = stopFallbackProxy();
            co_await stopping;
            alive.throwIfCancelled();
            co_return;
        }
        if (!route.apiNeedsProxy) {
            auto stopping = stopFallbackProxy();
            co_await stopping;
            alive.throwIfCancelled();
        }
        const QDateTime now = m_clock.currentDateTime();
        change([&](ConfigState &next) {
            next.config = fresh;
            next.cachedConfig = fresh;
            next.isLoading = false;
            next.activeApiUrl = chosen;
            next.activeProxyUrl = route.proxyUrl;
            next.apiNeedsProxy = route.apiNeedsProxy;
            next.offlineMode = false;
            next.cachedConfigSavedAt = now;
            next.cachedConfigStale = false;
        });
        // Not awaited: the state is already right, and the write reports its own failures.
        m_storage.saveCachedAppConfig(loaded);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    alive.throwIfCancelled();
    const QString message = failureText(failure);
    auto stopping = stopFallbackProxy();
    co_await stopping;
    alive.throwIfCancelled();
    if (!enterOfflineMode(message, nullptr)) {
        change([&](ConfigState &next) {
            next.isLoading = false;
            next.error = message;
            next.activeProxyUrl.reset();
            next.apiNeedsProxy = false;
            next.offlineMode = false;
        });
    }
}

QCoro::Task<ConfigNotifier::RouteResolution> ConfigNotifier::resolveApiRoute(
    SharedAppConfig config, bool allowFallback)
{
    const async::CancellationToken alive = m_lifetime.token();
    RouteResolution route;
    auto resolving = resolveEffectiveHosts(config);
    route.hosts = co_await resolving;
    alive.throwIfCancelled();
    if (route.hosts.isEmpty()) {
        route.error = QStringLiteral("No API hosts available");
        co_return route;
    }
    auto racing = m_racing.raceSelectFastestDomain(
        route.hosts, RaceOptions {true, {}, QString::fromLatin1(kHealthPath)});
    const std::optional<DomainRacingResult> direct = co_await racing;
    alive.throwIfCancelled();
    if (direct) {
        route.resolved = true;
        route.apiUrl = direct->domain;
        co_return route;
    }
    // The direct probes bypass the user's running proxy, and the fallback route would take its
    // listener away: while it runs the panel is tried through it instead. A route that waited
    // for the start-up and found the proxy started gives way to it too.
    std::optional<DomainRacingResult> proxied;
    std::optional<QString> running = runningProxyUrl();
    // Kept whichever road this race takes: raced through the user's proxy, the panel still
    // needs the route once that proxy stops.
    m_fallback.rememberLinks(config->fallbackProxies);
    if (!running) {
        auto viaFallback = raceHostsViaFallbackProxies(config, route.hosts, allowFallback);
        proxied = co_await viaFallback;
        alive.throwIfCancelled();
        if (m_fallback.closing()) {
            // The client ends while the route started: its parts go next, and no race may start.
            route.error = QStringLiteral("The client is closing");
            co_return route;
        }
        if (!proxied) {
            running = runningProxyUrl();
        }
    }
    if (!proxied && running) {
        auto viaRunning = raceThrough(route.hosts, *running);
        proxied = co_await viaRunning;
        alive.throwIfCancelled();
    }
    if (!proxied) {
        route.error = QStringLiteral("API hosts unavailable");
        co_return route;
    }
    route.resolved = true;
    route.apiUrl = proxied->domain;
    route.proxyUrl = proxied->proxyUrl.value_or(running.value_or(FallbackProxyService::proxyUrl()));
    route.apiNeedsProxy = true;
    co_return route;
}

QCoro::Task<std::optional<DomainRacingResult>> ConfigNotifier::raceHostsViaFallbackProxies(
    SharedAppConfig config, QStringList hosts, bool allowFallback)
{
    const async::CancellationToken alive = m_lifetime.token();
    if (config->fallbackProxies.isEmpty()) {
        co_return std::nullopt;
    }
    if (!allowFallback && !m_fallback.isActive()) {
        debug(QStringLiteral("[ConfigProvider] API hosts direct check failed, but temporary fallback is not "
                             "allowed in the current runtime state."));
        co_return std::nullopt;
    }
    debug(QStringLiteral("[ConfigProvider] API hosts direct check failed. Trying fallback_proxies."));
    if (!m_fallback.isActive()) {
        auto starting = m_fallback.init(config->fallbackProxies);
        const bool started = co_await starting;
        alive.throwIfCancelled();
        if (!started) {
            co_return std::nullopt;
        }
    }
    auto racing = raceThrough(hosts, FallbackProxyService::proxyUrl());
    co_return co_await racing;
}

QCoro::Task<std::optional<DomainRacingResult>> ConfigNotifier::raceThrough(
    QStringList hosts, QString proxyUrl)
{
    auto racing = m_racing.raceSelectFastestDomain(
        hosts, RaceOptions {false, QStringList {proxyUrl}, QString::fromLatin1(kHealthPath)});
    co_return co_await racing;
}

QCoro::Task<QStringList> ConfigNotifier::resolveEffectiveHosts(SharedAppConfig config)
{
    const QStringList configured = normalizeAndDedupeApiHosts(config->hosts);
    QStringList domains;
    for (const auto &domain : config->dnsTxtDomains) {
        const QString cleaned = domain.trimmed().toLower();
        if (!cleaned.isEmpty()) {
            domains.append(cleaned);
        }
    }
    if (domains.isEmpty()) {
        co_return configured;
    }
    nlohmann::ordered_json keyJson;
    keyJson["hosts"] = textArray(configured);
    keyJson["dnsTxtDomains"] = textArray(domains);
    const QString key = QString::fromStdString(keyJson.dump());
    if (m_hostsMemo && m_hostsMemo->key == key && m_clock.now() < m_hostsMemo->expiresAt) {
        // A copy: co_return of a non-const lvalue moves from it, which would empty the memo.
        QStringList remembered = m_hostsMemo->hosts;
        co_return remembered;
    }
    auto shared = m_hostsFlight.run(key, [this, key, configured, domains] {
        return resolveEffectiveHostsUncached(key, configured, domains, m_hostsGeneration);
    });
    co_return co_await shared;
}

QCoro::Task<QStringList> ConfigNotifier::resolveEffectiveHostsUncached(
    QString key, QStringList configured, QStringList domains, quint64 generation)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto resolving = m_dnsTxt.resolveApiHosts(domains);
    const QStringList found = co_await resolving;
    alive.throwIfCancelled();
    // Discovered hosts first: they are the ones the provider moved to most recently.
    const QStringList hosts = found.isEmpty() ? configured : normalizeAndDedupeApiHosts(found + configured);
    // A resolution that began before the caches were cleared still answers its callers, but
    // must not fill the memo with what the cleared caches knew.
    if (generation == m_hostsGeneration) {
        m_hostsMemo = HostsMemo {key, hosts, m_clock.now() + kEffectiveHostsLifetime};
    }
    co_return hosts;
}

QCoro::Task<QStringList> ConfigNotifier::getEffectiveApiHosts()
{
    const async::CancellationToken alive = m_lifetime.token();
    const SharedAppConfig config = state().currentOrCached();
    if (!config) {
        co_return QStringList {};
    }
    std::optional<QStringList> hosts;
    try {
        auto resolving = resolveEffectiveHosts(config);
        hosts = co_await resolving;
    } catch (...) {
        alive.throwIfCancelled();
        QStringList known;
        if (const auto &active = state().activeApiUrl; active && !active->isEmpty()) {
            known.append(*active);
        }
        hosts = normalizeAndDedupeApiHosts(known + config->hosts);
    }
    co_return *hosts;
}

QCoro::Task<std::optional<QString>> ConfigNotifier::selectStableActiveApiUrl(RouteResolution route)
{
    const async::CancellationToken alive = m_lifetime.token();
    const std::optional<QString> winner = route.apiUrl;
    const std::optional<QString> current = state().activeApiUrl;
    if (!winner || !current || current->trimmed().isEmpty() || *current == *winner
        || normalizeAndDedupeApiHosts({*current}).isEmpty()
        || !normalizeAndDedupeApiHosts(route.hosts).contains(*current)) {
        co_return winner;
    }
    std::optional<DomainRacingResult> answer;
    if (!route.apiNeedsProxy) {
        auto racing = m_racing.raceSelectFastestDomain(
            QStringList {*current}, RaceOptions {true, {}, QString::fromLatin1(kHealthPath)});
        answer = co_await racing;
        alive.throwIfCancelled();
    } else if (route.proxyUrl) {
        auto racing = raceThrough(QStringList {*current}, *route.proxyUrl);
        answer = co_await racing;
        alive.throwIfCancelled();
    }
    co_return answer ? current : winner;
}

bool ConfigNotifier::enterOfflineMode(const QString &message, SharedAppConfig config)
{
    const SharedAppConfig standIn = state().cachedConfig ? state().cachedConfig : config;
    if (!standIn) {
        return false;
    }
    const QString error = state().cachedConfigStale
        ? panelErrorCodeWithArg(QString::fromLatin1(kStaleErrorKey), QString::number(kStaleAfterDays))
        : message;
    change([&](ConfigState &next) {
        next.config.reset();
        next.cachedConfig = standIn;
        next.isLoading = false;
        next.error = error;
        next.activeApiUrl.reset();
        next.activeProxyUrl.reset();
        next.apiNeedsProxy = false;
        next.offlineMode = true;
    });
    return true;
}

QCoro::Task<void> ConfigNotifier::stopFallbackProxy()
{
    const async::CancellationToken alive = m_lifetime.token();
    // A route still starting is called off too, or it would come up after this.
    if (m_fallback.isWanted() || m_fallback.isActive()) {
        auto stopping = m_fallback.stop();
        co_await stopping;
        alive.throwIfCancelled();
    }
}

} // namespace vantrel::panel
