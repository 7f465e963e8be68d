#include "app/CoreOwner.h"

#include "app/AppController.h"
#include "app/GlobalState.h"
#include "async/RunOnWorker.h"
#include "async/UncaughtError.h"
#include "async/WithTimeout.h"
#include "runtime/builder/FileWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace vantrel::app {

namespace {

// How long what needs a set-up core waits for one.
constexpr async::Duration kSetUpLimit {30000};

// Direct entries of the profiles folder (never anything under a "providers" path) and of the
// providers root: the candidates of the clean-up.
QStringList listStoreEntries(QString profilesDir, QString providersRoot)
{
    QStringList entries;
    const auto filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    if (QFileInfo::exists(profilesDir)) {
        for (const QFileInfo &entry : QDir(profilesDir).entryInfoList(filters)) {
            if (!entry.absoluteFilePath().contains(QLatin1String("providers"))) {
                entries.append(entry.absoluteFilePath());
            }
        }
    }
    if (QFileInfo::exists(providersRoot)) {
        for (const QFileInfo &entry : QDir(providersRoot).entryInfoList(filters)) {
            entries.append(entry.absoluteFilePath());
        }
    }
    return entries;
}

std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

QString stepFailure(const std::exception_ptr &failure)
{
    const QString text = errorText(failure);
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

} // namespace

// ---- import holds

CoreOwner::ImportHold::ImportHold(CoreOwner &owner)
    : m_alive(owner.m_alive)
    , m_owner(&owner)
{
    ++owner.m_imports;
}

CoreOwner::ImportHold::~ImportHold()
{
    const auto alive = m_alive.lock();
    if (!alive || !*alive) {
        return;
    }
    if (--m_owner->m_imports == 0 && m_owner->m_cleanUpAsked) {
        m_owner->settleLater();
    }
}

// ---- life

CoreOwner::CoreOwner(GlobalState &state)
    : m_state(state)
{
}

CoreOwner::~CoreOwner()
{
    close();
    *m_alive = false;
}

std::uint64_t CoreOwner::linkGeneration() const
{
    return m_state.coreService().linkGeneration();
}

bool CoreOwner::sameCore(std::uint64_t generation) const
{
    return !m_closed && m_core == Core::ready && m_coreGeneration == generation
        && m_state.coreController().isCompleted() && linkGeneration() == generation;
}

void CoreOwner::changed()
{
    const auto signal = std::exchange(m_change, std::make_shared<Signal>());
    signal->resolve(true);
}

void CoreOwner::showRunning()
{
    const bool running = userProxyRuns();
    if (running == m_shownRunning) {
        return;
    }
    m_shownRunning = running;
    m_state.setStartTime(
        running ? std::optional<QDateTime>(m_state.clock().currentDateTime()) : std::nullopt);
    if (m_runningListener) {
        m_runningListener(running);
    }
}

void CoreOwner::coreSettingUp()
{
    m_core = Core::settingUp;
    coreGoneState();
}

void CoreOwner::coreReady()
{
    if (m_closed) {
        return;
    }
    m_core = Core::ready;
    m_coreGeneration = linkGeneration();
    changed();
}

void CoreOwner::coreGone()
{
    m_core = Core::absent;
    coreGoneState();
}

void CoreOwner::coreGoneState()
{
    m_runs = Runs::nothing;
    m_listening = false;
    m_routeSent.reset();
    m_keyed = false;
    showRunning();
    changed();
}

QCoro::Task<void> CoreOwner::waitForCoreSetUp()
{
    if (m_core == Core::ready || m_closed) {
        co_return;
    }
    // A core lost a moment ago is usually being brought back: what needs it waits for that, within
    // a limit, rather than reach the new one before its set-up.
    auto waiting = waitWhile([this] { return m_core != Core::ready; });
    co_await waiting;
}

QCoro::Task<void> CoreOwner::waitWhile(std::function<bool()> condition)
{
    auto changes = [](CoreOwner *owner, std::shared_ptr<bool> alive,
                       std::function<bool()> holds) -> QCoro::Task<bool> {
        while (*alive && !owner->m_closed && holds()) {
            const auto signal = owner->m_change;
            co_await signal->wait();
        }
        co_return true;
    };
    auto waiting = async::withTimeout(
        m_state.clock(), changes(this, m_alive, std::move(condition)), kSetUpLimit, [] { return false; });
    co_await waiting;
}

void CoreOwner::settleLater()
{
    async::detach([](CoreOwner *owner, std::weak_ptr<bool> alive) -> QCoro::Task<void> {
        if (const auto held = alive.lock(); held && *held) {
            auto settling = owner->settle();
            co_await settling;
        }
    }(this, m_alive));
}

void CoreOwner::close()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    changed();
    Settled closed;
    closed.noCore = true;
    for (auto &[asked, outcome] : std::exchange(m_waiters, {})) {
        outcome->resolve(closed);
    }
}

void CoreOwner::startUpBegins()
{
    m_startingUp = true;
}

void CoreOwner::startUpSettled()
{
    if (!std::exchange(m_startingUp, false)) {
        return;
    }
    changed();
    if (m_route) {
        // The route waited for the start-up; now it may have the core.
        settleLater();
    }
}

// ---- what is wanted

QCoro::Task<CoreOwner::Settled> CoreOwner::settle()
{
    if (m_closed) {
        Settled closed;
        closed.noCore = true;
        co_return closed;
    }
    auto outcome = std::make_shared<Outcome>();
    m_waiters.emplace_back(++m_asked, outcome);
    if (!m_busy) {
        async::detach(run());
    }
    co_return co_await outcome->wait();
}

QCoro::Task<CoreOwner::Settled> CoreOwner::wantRunning(bool running)
{
    m_wantRunning = running;
    return settle();
}

QCoro::Task<CoreOwner::Settled> CoreOwner::applyUser()
{
    ++m_userAsked;
    return settle();
}

QCoro::Task<CoreOwner::Settled> CoreOwner::applyLive()
{
    ++m_liveAsked;
    return settle();
}

QCoro::Task<bool> CoreOwner::wantRoute(std::optional<panel::RouteConfig> config)
{
    const auto alive = m_alive;
    const bool wanted = config.has_value();
    const std::optional<panel::RouteConfig> asked = config;
    m_route = std::move(config);
    if (wanted && m_startingUp && !m_closed) {
        // Until the start-up has settled whether the user's proxy runs, the route waits, within
        // the limit of a core's set-up.
        auto waiting = waitWhile([this] { return m_startingUp; });
        co_await waiting;
        if (!*alive) {
            co_return false;
        }
    }
    auto settling = settle();
    co_await settling;
    // Called off or replaced meanwhile, it is not what runs, even for the moment it did.
    if (!*alive || !wanted) {
        co_return false;
    }
    co_return routeRuns() && m_route == asked;
}

void CoreOwner::cleanUpStore()
{
    m_cleanUpAsked = true;
}

// ---- settling

QCoro::Task<void> CoreOwner::run()
{
    m_busy = true;
    const auto alive = m_alive;
    while (!m_waiters.empty()) {
        const std::uint64_t covering = m_asked;
        Settled result;
        if (m_closed) {
            result.noCore = true;
        } else {
            auto passing = pass();
            result = co_await passing;
            if (!*alive) {
                co_return;
            }
        }
        std::vector<std::shared_ptr<Outcome>> done;
        for (auto it = m_waiters.begin(); it != m_waiters.end();) {
            if (it->first <= covering) {
                done.push_back(std::move(it->second));
                it = m_waiters.erase(it);
            } else {
                ++it;
            }
        }
        // Waiters resume inside resolve, and may ask again: the loop covers them.
        for (const auto &outcome : done) {
            outcome->resolve(result);
            if (!*alive) {
                co_return;
            }
        }
    }
    m_busy = false;
}

QCoro::Task<CoreOwner::Settled> CoreOwner::pass()
{
    Settled result;
    const auto alive = m_alive;
    while (m_core == Core::settingUp && !m_closed) {
        const auto signal = m_change;
        co_await signal->wait();
        if (!*alive) {
            co_return result;
        }
    }
    const std::uint64_t generation = m_coreGeneration;
    if (!sameCore(generation)) {
        result.noCore = true;
        co_return result;
    }
    auto &core = m_state.coreController();
    const bool routeTarget = !m_wantRunning && m_route.has_value() && !m_startingUp;
    const Runs target = routeTarget ? Runs::route : Runs::user;
    const bool listen = m_wantRunning || routeTarget;

    // 1. A listener that is not the target's closes first, so that no port of the user's is open
    // while the proxy is not wanted, and the route's port never carries the user's configuration.
    if (m_listening && (!listen || m_runs != target)) {
        auto stopping = core.stopListener();
        co_await stopping;
        if (!*alive) {
            co_return result;
        }
        if (!sameCore(generation)) {
            result.noCore = true;
            co_return result;
        }
        m_listening = false;
        showRunning();
    }

    // 2. The configuration.
    if (target == Runs::route) {
        if (m_runs != Runs::route || m_routeSent != m_route) {
            auto sending = sendRoute(*m_route);
            result.routeError = co_await sending;
        }
    } else if (needsUser()) {
        auto sending = sendUser();
        result.userError = co_await sending;
    } else if (m_liveSent < m_liveAsked) {
        auto sending = sendLive();
        result.liveError = co_await sending;
    }
    if (!*alive) {
        co_return result;
    }
    if (!sameCore(generation)) {
        // What the core said, if it said anything, was not about this hand-over.
        Settled gone;
        gone.noCore = true;
        co_return gone;
    }
    if (!result.routeError.isEmpty()) {
        m_state.services().print().log(
            QStringLiteral("Fallback route refused by the core: ") + result.routeError,
            model::LogLevel::warning);
    }
    if (!result.routeError.isEmpty() || !result.userError.isEmpty()) {
        showRunning();
        co_return result;
    }

    // 3. The target's listener.
    if (listen && !m_listening) {
        auto opening = core.startListener();
        const bool opened = co_await opening;
        if (!*alive) {
            co_return result;
        }
        if (!sameCore(generation)) {
            result.noCore = true;
            co_return result;
        }
        m_listening = opened;
        result.listenFailed = !opened;
    }
    showRunning();

    if (m_cleanUpAsked && m_imports == 0) {
        auto cleaning = cleanUp();
        co_await cleaning;
    }
    co_return result;
}

QCoro::Task<QString> CoreOwner::sendUser()
{
    const auto alive = m_alive;
    const model::Config &config = m_state.config();
    model::ClashConfig settings = config.patchClashConfig;
    settings.tun.enable = m_state.appState().realTunEnable;
    const viewstate::SetupState setupState
        = m_state.getSetupState(config.currentProfileId.value_or(QString()));
    const bool controllerOpen = settings.externalController == model::ExternalControllerStatus::open;
    const PanelLink &panel = m_state.panel();
    SetupExtras extras;
    if (panel.campusHosts) {
        extras.campusHosts = panel.campusHosts();
    }
    const bool offline = panel.offlineMode && panel.offlineMode();
    if (!offline && panel.apiHosts) {
        auto asking = panel.apiHosts();
        extras.apiHosts = co_await asking;
        if (!*alive) {
            co_return QString();
        }
    }
    extras.forceApiProxy = panel.apiNeedsProxy && panel.apiNeedsProxy();
    const std::uint64_t userAsked = m_userAsked;
    const std::uint64_t liveAsked = m_liveAsked;
    // Recorded before the apply, so that changes arriving meanwhile are compared with what is
    // being applied; taken back when the apply fails, so that the next check tries it again.
    const auto previous = m_state.lastSetupState();
    m_state.setLastSetupState(setupState);
    const std::optional<QByteArray> routeFile
        = m_runs == Runs::route ? readWhole(m_state.runtimeConfigPath()) : std::nullopt;
    QString refusal;
    try {
        const std::uint64_t generation = m_coreGeneration;
        auto applying = m_state.setupConfig(std::move(settings), setupState, std::move(extras),
            [this, alive, generation] { return *alive && sameCore(generation); });
        refusal = co_await applying;
    } catch (...) {
        refusal = stepFailure(std::current_exception());
    }
    if (!*alive) {
        co_return refusal;
    }
    if (!refusal.isEmpty()) {
        if (m_state.lastSetupState() == setupState) {
            m_state.setLastSetupState(previous);
        }
        // The core still runs the route: the file goes back to what it runs.
        if (routeFile && m_runs == Runs::route) {
            try {
                runtime::writeFileWhole(m_state.runtimeConfigPath(), *routeFile);
            } catch (...) {
                // The next hand-over writes it again.
            }
        }
        co_return refusal;
    }
    m_runs = Runs::user;
    ++m_userEpoch;
    m_userSent = userAsked;
    m_liveSent = liveAsked;
    m_routeSent.reset();
    // Without a profile the core gets an empty configuration, which carries no secret.
    m_keyed = controllerOpen && !setupState.profileId.value_or(QString()).isEmpty();
    co_return QString();
}

QCoro::Task<QString> CoreOwner::sendLive()
{
    model::UpdateParams params = m_state.configViews().updateParamsProvider()->value();
    const bool controllerOpen = params.externalController == model::ExternalControllerStatus::open;
    if (controllerOpen && !m_keyed) {
        // The live update has no key for the controller's secret: opening it that way would
        // leave it open to every local process. The full hand-over opens it with the secret.
        auto sending = sendUser();
        co_return co_await sending;
    }
    params.tun.enable = m_state.appState().realTunEnable;
    if (!controllerOpen) {
        m_keyed = false;
    }
    const auto alive = m_alive;
    const std::uint64_t liveAsked = m_liveAsked;
    QString refusal;
    try {
        auto updating = m_state.coreController().updateConfig(std::move(params));
        refusal = co_await updating;
    } catch (...) {
        refusal = stepFailure(std::current_exception());
    }
    if (*alive && refusal.isEmpty()) {
        m_liveSent = liveAsked;
    }
    co_return refusal;
}

QCoro::Task<QString> CoreOwner::sendRoute(panel::RouteConfig config)
{
    const auto alive = m_alive;
    const QString path = m_state.runtimeConfigPath();
    const std::optional<QByteArray> before = readWhole(path);
    QString refusal;
    try {
        runtime::writeFileWhole(path, config.yaml);
        auto setup
            = m_state.coreController().setupConfig(model::SetupParams {model::TextMap {}, config.testUrl});
        refusal = co_await setup;
    } catch (...) {
        refusal = stepFailure(std::current_exception());
    }
    if (!*alive) {
        co_return refusal;
    }
    if (!refusal.isEmpty()) {
        // The core runs what it ran: the file goes back to that.
        try {
            if (before) {
                runtime::writeFileWhole(path, *before);
            } else {
                QFile::remove(path);
            }
        } catch (...) {
            // The next hand-over writes it again.
        }
        co_return refusal;
    }
    m_runs = Runs::route;
    m_routeSent = std::move(config);
    m_keyed = false;
    // The core no longer runs what was applied last: the user's next hand-over is never skipped.
    m_state.setLastSetupState(std::nullopt);
    co_return QString();
}

QCoro::Task<void> CoreOwner::cleanUp()
{
    m_cleanUpAsked = false;
    const auto alive = m_alive;
    const std::uint64_t generation = m_coreGeneration;
    // A file written after the clean-up began belongs to something under way.
    const QDateTime began = QDateTime::currentDateTimeUtc();
    const auto &paths = m_state.services().paths();
    auto listing = async::runOnWorker(listStoreEntries, paths.profilesPath(), paths.getProvidersRootPath());
    const QStringList entries = co_await listing;
    if (!*alive) {
        co_return;
    }
    for (const QString &entry : entries) {
        if (m_imports > 0 || !sameCore(generation)) {
            // Between imports, never beside one: the rest waits for the next settle.
            m_cleanUpAsked = true;
            co_return;
        }
        // Decided now, from the profiles that exist now.
        const model::Config &config = m_state.config();
        const QString id = QFileInfo(entry).completeBaseName();
        const bool owned = std::any_of(config.profiles.begin(), config.profiles.end(),
                               [&](const model::Profile &profile) { return profile.id == id; })
            || config.currentProfileId == id;
        const QFileInfo info(entry);
        if (owned || !info.exists() || info.lastModified().toUTC() >= began) {
            continue;
        }
        auto deleting = m_state.coreController().deleteFile(entry);
        const QString answer = co_await deleting;
        if (!*alive) {
            co_return;
        }
        if (!answer.isEmpty()) {
            m_state.services().print().log(
                QStringLiteral("Profile clean-up stopped: ") + answer, model::LogLevel::warning);
            co_return;
        }
    }
}

} // namespace vantrel::app
