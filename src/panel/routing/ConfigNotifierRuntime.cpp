// Keeping the API route in step with the user's proxy while the client runs.
#include "panel/routing/ConfigNotifier.h"

#include "panel/discovery/DnsTxtService.h"
#include "panel/records/PanelProxyEndpoint.h"
#include "panel/routing/FallbackProxyService.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <QCoroSignal>

#include <array>

namespace vantrel::panel {

namespace {

constexpr async::Duration kPortCheckLimit = std::chrono::seconds(2);
// Before the first, second and third try to bring the fallback route back: the core may still be
// closing the user's listeners when the proxy has just stopped.
constexpr std::array<async::Duration, 3> kReactivationDelays {
    async::Duration(0), async::Duration(500), async::Duration(1000)};

// Whether something accepts a TCP connection there within the limit; the socket is closed at once.
QCoro::Task<bool> acceptsConnection(async::Clock &clock, QString host, int port, async::Duration limit)
{
    QHostAddress address;
    if (!address.setAddress(host) || port <= 0 || port > 65535) {
        co_return false;
    }
    QTcpSocket socket;
    socket.connectToHost(address, quint16(port));
    const auto deadline = clock.now() + limit;
    // Followed state by state, so that a refused connection ends the check at once.
    while (socket.state() != QAbstractSocket::ConnectedState) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now());
        if (socket.state() == QAbstractSocket::UnconnectedState
            || left <= std::chrono::milliseconds::zero()) {
            co_return false;
        }
        auto changed = qCoro(&socket, &QAbstractSocket::stateChanged, left);
        const auto state = co_await std::move(changed);
        if (!state) {
            co_return false;
        }
    }
    socket.abort();
    co_return true;
}

} // namespace

std::optional<QString> ConfigNotifier::runtimeProxyUrl(int mixedPort, int socksPort)
{
    const int port = mixedPort >= 1 ? mixedPort : socksPort;
    if (port < 1) {
        return std::nullopt;
    }
    return QStringLiteral("socks5://127.0.0.1:") + QString::number(port);
}

QCoro::Task<bool> ConfigNotifier::enterOfflineModeFromRuntime(QString message)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto stopping = stopFallbackProxy();
    co_await stopping;
    alive.throwIfCancelled();
    co_return enterOfflineMode(message, nullptr);
}

void ConfigNotifier::clearRuntimeCaches()
{
    m_hostsMemo.reset();
    ++m_hostsGeneration;
    m_hostsFlight.clear();
    m_dnsTxt.clearCache();
    m_racing.clearCache();
}

void ConfigNotifier::onRuntimeStateChanged(std::optional<qint64> next, std::optional<qint64> previous)
{
    if (previous.has_value() != next.has_value()) {
        ++m_proxyTurns;
    }
    if (previous && !next) {
        reactivateFallbackProxyIfNeeded();
    } else if (!previous && next && state().offlineMode) {
        reload();
    }
}

QCoro::Task<void> ConfigNotifier::refreshApiRouteForProxy(QString proxyUrl)
{
    const QString url = proxyUrl.trimmed();
    if (url.isEmpty()) {
        co_return;
    }
    // A refresh that began before the proxy last started or stopped is not this start's: its
    // race may end on the stop, and it writes nothing then.
    Outcome outcome = m_refreshUrl == url && m_refreshTurns == m_proxyTurns ? m_refresh : nullptr;
    if (!outcome) {
        outcome = std::make_shared<async::detail::SharedOutcome<bool>>();
        m_refresh = outcome;
        m_refreshUrl = url;
        m_refreshTurns = m_proxyTurns;
        runShared(
            outcome, [this, url] { return refreshApiRoute(url); },
            [this, outcome] {
                if (m_refresh == outcome) {
                    m_refresh.reset();
                    m_refreshUrl.reset();
                }
            },
            m_lifetime.token());
    }
    auto waiting = awaitShared(outcome);
    co_await waiting;
}

QCoro::Task<void> ConfigNotifier::refreshApiRoute(QString proxyUrl)
{
    const async::CancellationToken alive = m_lifetime.token();
    // A direct route does not depend on the user's proxy, and a stopped proxy has no port to
    // go through: the fallback route, when it holds, stays the panel's road.
    if (!state().apiNeedsProxy || userProxyStopped()) {
        co_return;
    }
    const SharedAppConfig config = state().currentOrCached();
    if (!config) {
        co_return;
    }
    const ProxyMark mark = proxyMark();
    // Stopped, restarted or moved meanwhile: the stop's own reactivation, or the start's own
    // refresh, decides the road.
    const auto stale = [&] { return !userProxyRunsAt(proxyUrl) || proxyMovedSince(mark); };
    try {
        auto resolving = resolveEffectiveHosts(config);
        const QStringList hosts = co_await resolving;
        alive.throwIfCancelled();
        if (hosts.isEmpty()) {
            co_return;
        }
        auto racing = raceThrough(hosts, proxyUrl);
        const std::optional<DomainRacingResult> winner = co_await racing;
        alive.throwIfCancelled();
        if (stale()) {
            co_return;
        }
        if (!winner) {
            auto offline
                = enterOfflineModeFromRuntime(QStringLiteral("API hosts unavailable via runtime proxy"));
            co_await offline;
            alive.throwIfCancelled();
            co_return;
        }
        RouteResolution route;
        route.resolved = true;
        route.apiUrl = winner->domain;
        route.proxyUrl = winner->proxyUrl.value_or(proxyUrl);
        route.apiNeedsProxy = true;
        route.hosts = hosts;
        auto selecting = selectStableActiveApiUrl(route);
        const std::optional<QString> chosen = co_await selecting;
        alive.throwIfCancelled();
        if (stale()) {
            co_return;
        }
        change([&](ConfigState &next) {
            next.activeApiUrl = chosen;
            next.activeProxyUrl = route.proxyUrl;
            next.apiNeedsProxy = true;
        });
    } catch (...) {
        // The route stays as it was; the next refresh or load tries again.
    }
}

QCoro::Task<void> ConfigNotifier::reactivateFallbackProxyIfNeeded()
{
    Outcome outcome = m_reactivation;
    if (!outcome) {
        outcome = std::make_shared<async::detail::SharedOutcome<bool>>();
        m_reactivation = outcome;
        runShared(
            outcome, [this] { return reactivateFallback(); },
            [this, outcome] {
                if (m_reactivation == outcome) {
                    m_reactivation.reset();
                }
            },
            m_lifetime.token());
    }
    return awaitShared(outcome);
}

QCoro::Task<void> ConfigNotifier::reactivateFallback()
{
    const async::CancellationToken alive = m_lifetime.token();
    if (!state().apiNeedsProxy) {
        co_return;
    }
    if (!m_fallback.hasLinks()) {
        // The stopped proxy's port leads nowhere now, and there is no route to take its place.
        change([](ConfigState &next) { next.activeProxyUrl.reset(); });
        co_return;
    }
    // Whatever this finds once the user's proxy runs again is not the panel's road: the start's
    // own refresh moves the route onto the proxy, and nothing here writes over it. A failure
    // after a start and a stop within its work may be that start's doing: it tries again.
    const auto startedAgain = [this] { return runningProxyUrl().has_value(); };
    for (int round = 0; round < kLoadRounds; ++round) {
        const ProxyMark mark = proxyMark();
        const bool lastRound = round + 1 == kLoadRounds;
        bool started = false;
        for (const auto delay : kReactivationDelays) {
            if (delay > async::Duration::zero()) {
                co_await m_clock.sleep(delay, alive);
            }
            if (startedAgain() || state().offlineMode) {
                // Started again, or the panel went offline meanwhile: no route is wanted of this.
                co_return;
            }
            auto trying = m_fallback.reinit();
            started = co_await trying;
            alive.throwIfCancelled();
            if (started) {
                break;
            }
        }
        if (startedAgain()) {
            co_return;
        }
        bool listening = false;
        if (started) {
            const auto endpoint = PanelProxyEndpoint::parse(FallbackProxyService::proxyUrl());
            auto checking = acceptsConnection(m_clock, endpoint->host, endpoint->port, kPortCheckLimit);
            listening = co_await checking;
            alive.throwIfCancelled();
            if (startedAgain()) {
                co_return;
            }
        }
        if (!listening && proxyMovedSince(mark) && !lastRound) {
            continue;
        }
        if (!listening) {
            auto stopping = m_fallback.stop();
            co_await stopping;
            alive.throwIfCancelled();
            change([](ConfigState &next) { next.activeProxyUrl.reset(); });
            co_return;
        }

        const SharedAppConfig config = state().currentOrCached();
        if (!config) {
            auto stopping = m_fallback.stop();
            co_await stopping;
            alive.throwIfCancelled();
            change([](ConfigState &next) {
                next.activeProxyUrl.reset();
                next.apiNeedsProxy = false;
            });
            co_return;
        }

        std::optional<DomainRacingResult> winner;
        QStringList hosts;
        try {
            auto resolving = resolveEffectiveHosts(config);
            hosts = co_await resolving;
            alive.throwIfCancelled();
            if (!hosts.isEmpty()) {
                auto racing = raceThrough(hosts, FallbackProxyService::proxyUrl());
                winner = co_await racing;
                alive.throwIfCancelled();
            }
        } catch (...) {
            winner.reset();
        }
        alive.throwIfCancelled();
        if (startedAgain()) {
            co_return;
        }
        if (!winner && proxyMovedSince(mark) && !lastRound) {
            continue;
        }
        if (!winner) {
            auto offline = enterOfflineModeFromRuntime(QStringLiteral("API hosts unavailable"));
            co_await offline;
            alive.throwIfCancelled();
            co_return;
        }
        RouteResolution route;
        route.resolved = true;
        route.apiUrl = winner->domain;
        route.proxyUrl = winner->proxyUrl.value_or(FallbackProxyService::proxyUrl());
        route.apiNeedsProxy = true;
        route.hosts = hosts;
        auto selecting = selectStableActiveApiUrl(route);
        const std::optional<QString> chosen = co_await selecting;
        alive.throwIfCancelled();
        if (startedAgain()) {
            co_return;
        }
        if (state().offlineMode) {
            // Gone offline meanwhile: a panel with no road holds no route, unless a load
            // under way brings it back for itself.
            if (!m_load) {
                auto stopping = m_fallback.stop();
                co_await stopping;
                alive.throwIfCancelled();
            }
            co_return;
        }
        change([&](ConfigState &next) {
            next.activeApiUrl = chosen;
            next.activeProxyUrl = route.proxyUrl;
            next.apiNeedsProxy = true;
        });
        co_return;
    }
}

} // namespace vantrel::panel
