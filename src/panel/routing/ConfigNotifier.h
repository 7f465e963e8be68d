#pragma once

#include "async/Clock.h"
#include "async/Lifetime.h"
#include "async/SingleFlight.h"
#include "async/detail/SharedOutcome.h"
#include "panel/discovery/DomainRacingService.h"
#include "panel/routing/ConfigState.h"
#include "state/State.h"
#include "state/Store.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace vantrel::panel {

class ConfigService;
class DnsTxtService;
class FallbackProxyService;
class StorageService;

// What the configuration state works with; every service outlives it.
struct ConfigNotifierServices {
    async::Clock &clock;
    ConfigService &configService;
    DnsTxtService &dnsTxt;
    DomainRacingService &racing;
    StorageService &storage;
    FallbackProxyService &fallback;
    // Plain debug lines, not part of the diagnostic log.
    std::function<void(const QString &)> debug;
    // The local proxy of the user's running core ("socks5://127.0.0.1:<port>"); none while the
    // proxy is stopped. Empty: the proxy's state is not known here, and nothing depends on it.
    std::function<std::optional<QString>()> runningProxyUrl = {};
};

// The panel's app configuration and the road to its API: loads the remote configuration, finds
// and races the API hosts (directly, else through the temporary fallback route), keeps the chosen
// host while it still answers, falls back to the cached configuration in offline mode, and keeps
// the route in step with the user's proxy while the client runs.
//
// Everything runs on the event loop. The operations that callers may start together are shared
// while they run; the last state write wins.
class ConfigNotifier final {
public:
    static constexpr auto kHealthPath = "/guest/comm/config";
    static constexpr auto kStaleErrorKey = "panelCachedConfigStale";
    static constexpr int kStaleAfterDays = 7;
    static constexpr std::chrono::seconds kEffectiveHostsLifetime {30};

    explicit ConfigNotifier(ConfigNotifierServices services);
    ConfigNotifier(const ConfigNotifier &) = delete;
    ConfigNotifier &operator=(const ConfigNotifier &) = delete;

    const ConfigState &state() const { return m_store.get(); }
    // `function(previous, current)` after every change, for as long as `context` lives.
    state::Subscription listen(QObject *context, state::Listener<ConfigState> function,
        state::Delivery delivery = state::Delivery::OnChange);

    // Shared by callers with the same two arguments. Never fails: the outcome is in the state.
    QCoro::Task<void> loadConfig(bool allowFallback, int maxAttempts = 5);
    QCoro::Task<void> reload() { return loadConfig(true); }
    QCoro::Task<void> restoreCachedConfig();
    // The API base URLs the runtime configuration routes; empty without any configuration.
    QCoro::Task<QStringList> getEffectiveApiHosts();

    // While the route needs a proxy: race the hosts through the user's running proxy and move the
    // route onto it. Shared per URL. Does nothing for a direct route.
    QCoro::Task<void> refreshApiRouteForProxy(QString proxyUrl);
    // The user's proxy stopped: bring the fallback route back (three tries) and race through it.
    QCoro::Task<void> reactivateFallbackProxyIfNeeded();
    // The core's run time changed; none while the proxy is stopped. Starts what the change calls
    // for without waiting for it.
    void onRuntimeStateChanged(std::optional<qint64> next, std::optional<qint64> previous);
    // A reactivation or a refresh of the route is under way.
    bool routeWorkUnderway() const { return m_refresh || m_reactivation; }
    // Sign-out: later loads ask the discovery domains and race the hosts afresh.
    void clearRuntimeCaches();
    // A network failure seen elsewhere: offline on the cached configuration. False when there is
    // none to fall back on.
    QCoro::Task<bool> enterOfflineModeFromRuntime(QString message);

    // The local proxy of the running core: the mixed port, else the SOCKS port; none without.
    static std::optional<QString> runtimeProxyUrl(int mixedPort, int socksPort);

private:
    using Outcome = std::shared_ptr<async::detail::SharedOutcome<bool>>;

    struct RouteResolution {
        bool resolved = false;
        std::optional<QString> apiUrl;
        std::optional<QString> proxyUrl;
        bool apiNeedsProxy = false;
        std::optional<QString> error;
        QStringList hosts;
    };
    // A load's road resolved again while the user's proxy keeps moving under it; the last is
    // taken as it is.
    static constexpr int kLoadRounds = 3;
    struct LoadArguments {
        bool allowFallback = true;
        int maxAttempts = 5;
        bool operator==(const LoadArguments &) const = default;
    };
    struct HostsMemo {
        QString key;
        QStringList hosts;
        async::TimePoint expiresAt;
    };
    // The user's proxy as a race through it began: where it ran, and how many starts and stops
    // had been heard by then.
    struct ProxyMark {
        std::optional<QString> url;
        quint64 turns = 0;
    };

    QCoro::Task<void> loadConfigInternal(LoadArguments arguments);
    QCoro::Task<RouteResolution> resolveApiRoute(SharedAppConfig config, bool allowFallback);
    QCoro::Task<std::optional<DomainRacingResult>> raceHostsViaFallbackProxies(
        SharedAppConfig config, QStringList hosts, bool allowFallback);
    QCoro::Task<QStringList> resolveEffectiveHosts(SharedAppConfig config);
    QCoro::Task<QStringList> resolveEffectiveHostsUncached(
        QString key, QStringList configured, QStringList domains, quint64 generation);
    QCoro::Task<std::optional<QString>> selectStableActiveApiUrl(RouteResolution route);
    bool enterOfflineMode(const QString &message, SharedAppConfig config);
    QCoro::Task<void> stopFallbackProxy();
    QCoro::Task<void> refreshApiRoute(QString proxyUrl);
    QCoro::Task<void> reactivateFallback();
    QCoro::Task<std::optional<DomainRacingResult>> raceThrough(QStringList hosts, QString proxyUrl);

    template <typename Change> void change(Change &&function)
    {
        ConfigState next = m_store.get();
        function(next);
        m_container->set(std::move(next));
    }
    static QCoro::Task<void> runShared(Outcome outcome, std::function<QCoro::Task<void>()> work,
        std::function<void()> done, async::CancellationToken alive);
    static QCoro::Task<void> awaitShared(Outcome outcome);
    void debug(const QString &line) const;
    // Whether the user's proxy is known to be stopped.
    bool userProxyStopped() const;
    // The user's running proxy; none while it is stopped or not known.
    std::optional<QString> runningProxyUrl() const;
    // Whether the user's proxy still runs at `url`: a race through it that ends after it stopped
    // or moved says nothing of the panel's road. True when the proxy's state is not known.
    bool userProxyRunsAt(const QString &url) const;
    ProxyMark proxyMark() const { return {runningProxyUrl(), m_proxyTurns}; }
    // The user's proxy stopped, started or moved since `mark`: a race that began then says
    // nothing of the road now.
    bool proxyMovedSince(const ProxyMark &mark) const;

    async::Clock &m_clock;
    ConfigService &m_configService;
    DnsTxtService &m_dnsTxt;
    DomainRacingService &m_racing;
    StorageService &m_storage;
    FallbackProxyService &m_fallback;
    std::function<void(const QString &)> m_debug;
    std::function<std::optional<QString>()> m_runningProxyUrl;

    state::Store<ConfigState> m_store;
    std::shared_ptr<state::State<ConfigState, ConfigState>> m_container;

    std::optional<LoadArguments> m_loadArguments;
    Outcome m_load;
    Outcome m_restore;
    async::SingleFlight<QString, QStringList> m_hostsFlight;
    std::optional<HostsMemo> m_hostsMemo;
    quint64 m_hostsGeneration = 0;
    // Every start and stop of the user's proxy heard here, so that a stop and a start within one
    // race are seen though the proxy runs at the same place again.
    quint64 m_proxyTurns = 0;
    std::optional<QString> m_refreshUrl;
    quint64 m_refreshTurns = 0;
    Outcome m_refresh;
    Outcome m_reactivation;
    // Last: it ends first. A coroutine that resumes after it ended leaves this notifier alone:
    // the services it waits on go after it and wake it as they end their own work.
    async::Lifetime m_lifetime;
};

} // namespace vantrel::panel
