// The run state: start-up, the core connection, start and stop of the proxy,
// restarts, TUN authorisation and the samples taken while the proxy runs.
#include "app/AppController.h"

#include "app/CoreOwner.h"
#include "async/UncaughtError.h"
#include "async/WithTimeout.h"
#include "i18n/AppLocalizations.h"
#include "platform/system/HelperService.h"
#include "platform/system/SystemProxyController.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>

namespace vantrel::app {

using model::CoreStatus;
using model::LogLevel;
using namespace std::chrono_literals;

namespace {

// Why the helper was not used, as the user reads it: whose program holds its port where that is
// the cause, else that TUN needs the helper's rights.
QString helperRefusalText(const std::optional<platform::system::PortRefusal> &refusal)
{
    if (refusal) {
        if (auto notice = platform::system::portRefusalNotice(*refusal)) {
            return *notice;
        }
    }
    const auto &texts = i18n::appLocalizations();
    return texts.tun() + QStringLiteral(": ") + texts.tunDesc();
}

QString helperRefusalText(const platform::system::HelperService &helper)
{
    return helperRefusalText(helper.portRefusal());
}

// Clearing the system proxy must not hold up the recovery from a lost core.
constexpr auto kRecoveryProxyStopLimit = 500ms;

QCoro::Task<void> done()
{
    co_return;
}

QCoro::Task<QString> nothingToTell()
{
    co_return QString();
}

} // namespace

// ---- start-up

QCoro::Task<void> AppController::init()
{
    // The handler is process-wide and outlives this controller; once the controller is gone
    // the one it replaced takes over again.
    auto previous = std::make_shared<async::UncaughtErrorHandler>();
    *previous = async::setUncaughtErrorHandler(
        [self = QPointer<AppController>(this), previous](std::exception_ptr error) {
            if (!self) {
                if (*previous) {
                    (*previous)(std::move(error));
                } else {
                    qWarning("Uncaught error: %s", qUtf8Printable(errorText(std::move(error))));
                }
                return;
            }
            // C++ exceptions carry no stack; the text is what there is.
            self->globalState().services().print().log(
                QStringLiteral("exception: ") + errorText(std::move(error)) + QStringLiteral(" stack: "),
                LogLevel::warning);
        });

    const model::AppSettingProps settings = root().configStates().appSettingProvider().value();
    // A route asked for meanwhile waits until the start-up has settled whether the proxy runs.
    CoreOwner &owner = m_globalState.coreOwner();
    owner.startUpBegins();
    const auto settled = qScopeGuard([self = QPointer<AppController>(this), &owner] {
        if (self) {
            owner.startUpSettled();
        }
    });
    if (m_run.updateTray) {
        m_run.updateTray();
    }
    async::detach(autoUpdateProfiles());
    if (m_run.followAutoLaunch) {
        m_run.followAutoLaunch(settings.autoLaunch);
    }
    if (m_run.showWindow) {
        m_run.showWindow(!settings.silentLaunch);
    }

    const QPointer<AppController> self(this);
    auto checking = handlePreference();
    co_await checking;
    // The core's owner starts the core, sets it up and hands it the profile.
    auto bringing = owner.bringUpCore();
    const bool up = co_await bringing;
    if (!self) {
        co_return;
    }
    if (up) {
        // A start that fails (the mixed port is taken) is told as a notice and leaves the proxy
        // stopped; the client is initialised all the same.
        auto starting = safeRunVoid([this] { return initStatus(); });
        co_await starting;
        if (!self) {
            co_return;
        }
    }
    root().runTimeStates().initProvider().set(true);
}

QCoro::Task<void> AppController::handlePreference()
{
    const async::CancellationToken alive = m_lifetime.token();
    if (m_globalState.services().preferences().isInit()) {
        co_return;
    }
    std::optional<bool> confirmed;
    if (m_run.confirm) {
        auto asking = m_run.confirm(i18n::appLocalizations().tip(), i18n::appLocalizations().cacheCorrupt());
        confirmed = co_await asking;
        alive.throwIfCancelled();
    }
    if (confirmed.value_or(false)) {
        const QString path = m_globalState.services().paths().sharedPreferencesPath();
        if (QFile::exists(path)) {
            QFile::remove(path);
        }
    }
    if (m_run.handleExit) {
        auto exiting = m_run.handleExit();
        co_await exiting;
        alive.throwIfCancelled();
    }
}

void AppController::ownCoreLife()
{
    // The owner decides when these run; each stops when the controller is gone.
    const QPointer<AppController> self(this);
    CoreOwner::LifeHooks hooks;
    hooks.startFailed = [self](const QString &why) {
        if (!self) {
            return;
        }
        self->m_globalState.services().print().log(QStringLiteral("Start failed: ") + why, LogLevel::warning);
        if (self->isMounted()) {
            // A program that connected to the core's port in the core's place is named with the
            // failure: it may be why no core came.
            const auto &refused = self->m_globalState.coreService().lastRefusedPeer();
            self->m_globalState.showNotifier(refused ? why + u'\n'
                        + platform::system::peerNotice(corelink::peerText(refused->peer),
                            refused->refusal.cause == corelink::PeerRefusal::Cause::address,
                            refused->refusal.user)
                                                     : why);
        }
    };
    // What the client reads back from a new core once it took (or refused) the user's
    // configuration: its groups and providers, and the panel's road beside it.
    const auto readBack = [](QPointer<AppController> controller) -> QCoro::Task<void> {
        auto reading = controller->updateGroups();
        co_await reading;
        if (controller && controller->m_globalState.coreOwner().runs() == CoreOwner::Runs::user) {
            auto providers = controller->updateProviders();
            co_await providers;
        }
        if (!controller) {
            co_return;
        }
        controller->stopLoading();
        async::detach(controller->refreshPanelApiRouteForRuntimeProxy());
        controller->addCheckIpNumDebounce();
    };
    // The apply of a new core, as applyProfile runs it, except that a failure nobody has told yet
    // goes back to the owner: it knows whether the bring-back failed as a start, and tells it once.
    hooks.setUp = [self, readBack] {
        if (!self) {
            return nothingToTell();
        }
        return [](QPointer<AppController> controller, auto back) -> QCoro::Task<QString> {
            controller->startLoading();
            QString failure;
            try {
                auto applying = controller->setupClashConfigInner();
                co_await applying;
            } catch (...) {
                failure = errorText(std::current_exception());
            }
            if (!controller) {
                co_return failure;
            }
            auto reading = back(controller);
            if (!failure.isEmpty()) {
                // Told with the pass that met it, as an apply tells it, not after the reads.
                async::detach(std::move(reading));
                co_return failure;
            }
            co_await reading;
            co_return failure;
        }(self, readBack);
    };
    hooks.ended = [self] {
        if (self) {
            self->clearDelay();
        }
    };
    hooks.runsAgain = [self] { return self ? self->reapplySystemProxyIfNeeded() : done(); };
    m_globalState.coreOwner().setLifeHooks(std::move(hooks));
}

QCoro::Task<void> AppController::initStatus()
{
    const bool start = m_globalState.isStart() || root().configStates().appSettingProvider().ref().autoRun;
    auto updating = updateStatus(start);
    co_await updating;
}

// ---- start and stop of the proxy

std::vector<UpdateTask> AppController::runTasks()
{
    // The global state's scheduler keeps the list; it may run a pass after this controller is
    // gone, which then does nothing.
    const QPointer<AppController> self(this);
    return {
        [self] {
            if (self) {
                self->updateRunTime();
            }
            return done();
        },
        [self] { return self ? self->updateTraffic() : done(); },
    };
}

QCoro::Task<void> AppController::updateStatus(bool isStart)
{
    // Destroying the controller ends the core link, which resumes this run; it then stops.
    const QPointer<AppController> self(this);
    CoreOwner &owner = m_globalState.coreOwner();
    if (isStart) {
        const model::Config &config = m_globalState.config();
        const bool hasProfile = std::any_of(config.profiles.begin(), config.profiles.end(),
            [&](const model::Profile &profile) { return profile.id == config.currentProfileId; });
        if (!hasProfile) {
            // Without a profile the core is handed an empty configuration, which opens no port: the
            // proxy would show running while the system proxy leads nowhere.
            auto stopping = owner.wantRunning(false);
            co_await stopping;
            if (self) {
                m_globalState.services().print().log(
                    QStringLiteral("Start failed: no current profile"), LogLevel::warning);
                m_globalState.showNotifier(i18n::appLocalizations().nullProfileDesc());
            }
            co_return;
        }
        auto connecting = tryStartCore();
        co_await connecting;
        if (!self) {
            co_return;
        }
        // Without a core there are no listeners to open: the run would count
        // as started while nothing is proxied. The failure has been shown.
        if (!m_globalState.coreController().isCompleted()) {
            m_globalState.services().print().log(
                QStringLiteral("Start failed: the core did not come up"), LogLevel::warning);
            co_return;
        }
        // The setup inputs changed since the core last took them, or the panel's hosts must be
        // routed through the proxy: the start hands the user's configuration over afresh.
        const auto setupState = m_globalState.getSetupState(m_globalState.config().currentProfileId);
        const bool apiNeedsProxy
            = m_globalState.panel().apiNeedsProxy && m_globalState.panel().apiNeedsProxy();
        if (setupState.needSetup(m_globalState.lastSetupState()) || apiNeedsProxy) {
            owner.askUserConfig();
        }
        const std::uint64_t epoch = owner.userEpoch();
        auto starting = owner.wantRunning(true);
        const CoreOwner::Settled settled = co_await starting;
        if (!self) {
            co_return;
        }
        if (!owner.userProxyRuns() && settled.noCore) {
            // The core went while the proxy started; the wish stays, and the core brought back
            // opens the proxy.
            co_return;
        }
        if (!owner.userProxyRuns() && (settled.overtaken || settled.ok())) {
            // A stop asked meanwhile overtook this start: nothing failed, and nothing is told.
            co_return;
        }
        if (!owner.userProxyRuns()) {
            // A start that cannot be made is no wish to keep: the proxy shows stopped, and the
            // panel's route comes back when the panel needs it.
            auto undoing = owner.wantRunning(false);
            co_await undoing;
            if (!self) {
                co_return;
            }
            const QString refused = settled.userError.isEmpty() ? settled.liveError : settled.userError;
            const QString why = refused.isEmpty() ? i18n::appLocalizations().portConflictTip() : refused;
            m_globalState.services().print().log(QStringLiteral("Start failed: ") + why, LogLevel::warning);
            // Another road that heard the same pass may have told it already.
            if (settled.claimTelling()) {
                m_globalState.showNotifier(why);
            }
            co_return;
        }
        if (owner.userEpoch() != epoch) {
            auto reading = updateGroups();
            co_await reading;
            if (!self) {
                co_return;
            }
            auto providers = updateProviders();
            co_await providers;
            if (!self) {
                co_return;
            }
        }
        async::detach(refreshPanelApiRouteForRuntimeProxy());
        addCheckIpNumDebounce();
        co_return;
    }
    auto stopping = owner.wantRunning(false);
    co_await stopping;
    if (!self) {
        co_return;
    }
    // A start asked for meanwhile may run the proxy again: what it shows stays.
    if (!owner.userProxyRuns()) {
        m_globalState.coreController().resetTraffic();
        clearTrafficState();
    }
    addCheckIpNumDebounce();
    if (m_globalState.panel().reactivateFallbackProxyIfNeeded) {
        auto reactivating = m_globalState.panel().reactivateFallbackProxyIfNeeded();
        co_await reactivating;
    }
}

void AppController::followRunning(bool running)
{
    if (running) {
        m_globalState.startUpdateTasks(runTasks());
        return;
    }
    m_globalState.stopUpdateTasks();
    clearTrafficState();
}

void AppController::clearTrafficState()
{
    auto &states = root().runTimeStates();
    states.trafficsProvider().clear();
    states.totalTrafficProvider().set(model::Traffic {});
    states.runTimeProvider().set(std::nullopt);
}

void AppController::updateStart()
{
    const bool running = m_globalState.configViews().isStartProvider()->value();
    async::detach(updateStatus(!running));
}

QCoro::Task<void> AppController::tryStartCore()
{
    // Destroying the controller ends the core link, which resumes this run; it then stops.
    const QPointer<AppController> self(this);
    if (m_globalState.coreController().isCompleted()) {
        co_return;
    }
    // A start or restart under way is joined: one core comes.
    auto bringing = m_globalState.coreOwner().bringUpCore();
    const bool up = co_await bringing;
    if (self && up) {
        root().runTimeStates().initProvider().set(true);
    }
}

QCoro::Task<void> AppController::restartCore()
{
    const QPointer<AppController> self(this);
    // The core's owner ends the core, brings the new one up and settles it on what is wanted.
    auto restarting = m_globalState.coreOwner().restartCore();
    const bool up = co_await restarting;
    if (self && up) {
        root().runTimeStates().initProvider().set(true);
    }
}

QCoro::Task<void> AppController::reapplySystemProxyIfNeeded()
{
    const async::CancellationToken alive = m_lifetime.token();
    const viewstate::ProxyState proxy = m_globalState.configViews().proxyStateProvider()->value();
    auto *systemProxy = m_run.systemProxy;
    if (!systemProxy || !proxy.isStart || !proxy.systemProxy || proxy.port <= 0) {
        co_return;
    }
    auto stopping = systemProxy->stop();
    co_await stopping;
    alive.throwIfCancelled();
    auto starting = systemProxy->start(static_cast<int>(proxy.port), proxy.bassDomain);
    const bool started = co_await starting;
    alive.throwIfCancelled();
    if (!started) {
        m_globalState.services().print().log(
            QStringLiteral("System proxy restore skipped: mixed proxy is unavailable on port ")
                + QString::number(proxy.port),
            LogLevel::warning);
    }
}

QCoro::Task<void> AppController::cleanupRuntimeAfterCoreDisconnected()
{
    const async::CancellationToken alive = m_lifetime.token();
    // The core's owner saw the core go: the proxy shows stopped from here, and the user's wish to
    // run it stays for the restart.
    auto *systemProxy = m_run.systemProxy;
    if (!systemProxy) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        auto bounded = async::withTimeout(
            m_globalState.clock(), systemProxy->stop(), kRecoveryProxyStopLimit, [] { return false; });
        co_await bounded;
        alive.throwIfCancelled();
    } catch (...) {
        alive.throwIfCancelled();
        failure = std::current_exception();
    }
    if (failure) {
        m_globalState.services().print().log(
            QStringLiteral("Stop system proxy after core disconnected failed: ") + errorText(failure),
            LogLevel::warning);
    }
}

// ---- TUN and the toggles

QCoro::Task<bool> AppController::requestAdmin(bool enableTun)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto &realTun = root().runTimeStates().realTunEnableProvider();
    const auto &core = m_globalState.coreService();
    bool enable = enableTun;
    if (!enable) {
        // Switched off: the next switch-on asks the helper again.
        m_tunRefusedByHelper = false;
    } else if (m_tunRefusedByHelper) {
        enable = false;
    } else if (!realTun.value() && m_run.helperService) {
        auto authorizing = m_run.helperService->authorizeCore();
        const platform::system::AuthorizeCode code = co_await authorizing;
        alive.throwIfCancelled();
        switch (code) {
        case platform::system::AuthorizeCode::error: {
            enable = false;
            // Without this the switch would just flip back with no word why.
            m_globalState.showNotifier(helperRefusalText(*m_run.helperService));
            break;
        }
        case platform::system::AuthorizeCode::unprotectedFolder: {
            enable = false;
            const auto &fault = m_run.helperService->folderFault();
            m_globalState.showNotifier(fault ? platform::system::folderNotice(*fault)
                                             : i18n::appLocalizations().tunNeedsInstalledClient());
            break;
        }
        case platform::system::AuthorizeCode::success: {
            realTun.set(enable);
            // The fresh service starts the new core; the restart applies the profile.
            auto restarting = restartCore();
            co_await restarting;
            alive.throwIfCancelled();
            co_return false;
        }
        case platform::system::AuthorizeCode::none:
            if (core.coreRunsAsOwnChild()) {
                if (core.helperRefusedLastStart()) {
                    refuseTunWithoutHelper();
                    enable = false;
                    break;
                }
                // The service came up after this core started: a restart hands the core to it.
                realTun.set(enable);
                auto restarting = restartCore();
                co_await restarting;
                alive.throwIfCancelled();
                co_return false;
            }
            break;
        }
    } else if (realTun.value() && m_run.helperService && core.coreRunsAsOwnChild()) {
        // TUN was on, but the helper refused the core's latest start (after a restart or a
        // crash), so the core came up as the client's own child.
        refuseTunWithoutHelper();
        enable = false;
    }
    realTun.set(enable);
    co_return true;
}

void AppController::refuseTunWithoutHelper()
{
    m_tunRefusedByHelper = true;
    m_globalState.services().print().log(
        QStringLiteral("TUN is off: the helper service refused to start the core, which runs with the "
                       "user's rights"),
        LogLevel::warning);
    m_globalState.showNotifier(
        m_run.helperService ? helperRefusalText(*m_run.helperService) : helperRefusalText(std::nullopt));
}

void AppController::updateTun()
{
    root().configStates().patchClashConfigProvider().updateState(
        [](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
            model::ClashConfig next = config;
            next.tun.enable = !config.tun.enable;
            return next;
        });
}

void AppController::updateSystemProxy()
{
    root().configStates().networkSettingProvider().updateState([](const model::NetworkProps &network) {
        model::NetworkProps next = network;
        next.systemProxy = !network.systemProxy;
        return next;
    });
}

// ---- samples while the proxy runs

QCoro::Task<void> AppController::updateTraffic()
{
    // Destroying the controller ends the core link, which resumes this run; it then stops.
    const QPointer<AppController> self(this);
    const bool onlyProxy = root().configStates().appSettingProvider().ref().onlyStatisticsProxy;
    auto &core = m_globalState.coreController();
    // Both requests are in flight before either is awaited.
    auto traffic = core.getTraffic(onlyProxy);
    auto total = core.getTotalTraffic(onlyProxy);
    const model::Traffic sample = co_await traffic;
    if (!self) {
        co_return;
    }
    const model::Traffic totalSample = co_await total;
    if (!self) {
        co_return;
    }
    auto &states = root().runTimeStates();
    states.trafficsProvider().addTraffic(sample);
    states.totalTrafficProvider().set(totalSample);
}

void AppController::updateRunTime()
{
    const auto &startTime = m_globalState.startTime();
    auto &runTime = root().runTimeStates().runTimeProvider();
    if (!startTime) {
        runTime.set(std::nullopt);
        return;
    }
    runTime.set(startTime->msecsTo(m_globalState.clock().currentDateTime()));
}

// ---- the panel's route through the local proxy

std::optional<QString> AppController::getRuntimeProxyUrl() const
{
    const model::ClashConfig &settings = m_globalState.config().patchClashConfig;
    const QString prefix = QStringLiteral("socks5://127.0.0.1:");
    if (settings.mixedPort > 0) {
        return prefix + QString::number(settings.mixedPort);
    }
    if (settings.socksPort > 0) {
        return prefix + QString::number(settings.socksPort);
    }
    return std::nullopt;
}

QCoro::Task<void> AppController::refreshPanelApiRouteForRuntimeProxy()
{
    const auto url = getRuntimeProxyUrl();
    const auto &refresh = m_globalState.panel().refreshApiRouteForProxy;
    if (!url || !refresh) {
        co_return;
    }
    auto refreshing = refresh(*url);
    co_await refreshing;
}

// ---- the core manager's host

AppCoreManagerHost::AppCoreManagerHost(AppController &controller, std::function<bool()> isForeground)
    : m_controller(controller)
    , m_isForeground(std::move(isForeground))
{
}

void AppCoreManagerHost::attach(corelink::CoreManager *manager)
{
    m_manager = manager;
    m_statusSubscription = {};
    CoreOwner &owner = m_controller.globalState().coreOwner();
    if (!manager) {
        owner.setLossListener({});
        return;
    }
    // The owner sees the core go; the manager's reconnect policy decides whether one comes back.
    owner.setLossListener([manager = QPointer<corelink::CoreManager>(manager)](const QString &why,
                              bool told) { return manager && manager->onCoreLost(why, told); });
    m_statusSubscription = m_controller.root().runTimeStates().coreStatusProvider().listen(
        &m_controller, [this](const CoreStatus *, const CoreStatus &status) {
            if (m_manager) {
                m_manager->onCoreStatusChanged(status);
            }
        });
}

CoreStatus AppCoreManagerHost::coreStatus() const
{
    return m_controller.root().runTimeStates().coreStatusProvider().value();
}

void AppCoreManagerHost::setCoreStatus(CoreStatus status)
{
    m_controller.root().runTimeStates().coreStatusProvider().set(status);
}

bool AppCoreManagerHost::isStart() const
{
    return m_controller.globalState().configViews().isStartProvider()->value();
}

bool AppCoreManagerHost::isForeground() const
{
    return !m_isForeground || m_isForeground();
}

void AppCoreManagerHost::showNotice(const QString &text)
{
    m_controller.globalState().showNotifier(text);
}

void AppCoreManagerHost::addLog(const model::Log &log)
{
    m_controller.root().runTimeStates().logsProvider().addLog(log);
}

void AppCoreManagerHost::setDelay(const model::Delay &delay)
{
    m_controller.setDelay(delay);
}

void AppCoreManagerHost::addRequest(const model::TrackerInfo &request)
{
    m_controller.root().runTimeStates().requestsProvider().addRequest(request);
}

void AppCoreManagerHost::setProvider(const model::ExternalProvider &provider)
{
    m_controller.setProvider(provider);
}

void AppCoreManagerHost::updateGroups()
{
    m_controller.updateGroupsDebounce();
}

QCoro::Task<void> AppCoreManagerHost::cleanupRuntimeAfterCoreDisconnected()
{
    return m_controller.cleanupRuntimeAfterCoreDisconnected();
}

QCoro::Task<bool> AppCoreManagerHost::stopLostCore(corelink::CoreController &)
{
    auto stopping = m_controller.globalState().coreOwner().endLostCore();
    co_await stopping;
    co_return true;
}

QCoro::Task<void> AppCoreManagerHost::restartCore(bool)
{
    // Whether the proxy ran at the crash does not count against a stop asked for since: the
    // core's owner keeps whether the user wants it running, and restarts the core itself.
    return m_controller.restartCore();
}

} // namespace vantrel::app
