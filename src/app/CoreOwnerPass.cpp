// The pass: what is wanted, the one target it picks, and the steps that move the core there.
#include "app/CoreOwner.h"

#include "app/CoreOwnerParts.h"
#include "i18n/AppLocalizations.h"
#include "runtime/builder/FileWrite.h"

#include <QFile>
#include <QScopeGuard>

namespace vantrel::app {

using owner_parts::coreWentText;
using owner_parts::stepFailure;

namespace {

std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

// The core's answer to one request, or why it could not be had.
QCoro::Task<QString> answerOf(QCoro::Task<QString> request)
{
    QString refusal;
    try {
        refusal = co_await std::move(request);
    } catch (...) {
        refusal = stepFailure(std::current_exception());
    }
    co_return refusal;
}

// The file goes back to what the core was last handed.
void putBack(const QString &path, const std::optional<QByteArray> &before)
{
    try {
        if (before) {
            runtime::writeFileWhole(path, *before);
        } else {
            QFile::remove(path);
        }
    } catch (...) {
        // The next hand-over writes it again.
    }
}

// A hand-over's answer read against the core it was for: an answer from a core that went is a
// refusal too, and a refusal puts the file back.
QString handOverRefusal(
    QString refusal, bool sameCore, const QString &path, const std::optional<QByteArray> &before)
{
    if (refusal.isEmpty() && !sameCore) {
        refusal = coreWentText();
    }
    if (!refusal.isEmpty()) {
        putBack(path, before);
    }
    return refusal;
}

} // namespace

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

void CoreOwner::dropRunning(std::uint64_t wishes)
{
    if (wishes != m_wishes) {
        // A start or stop asked since this pass began is met by a pass of its own.
        return;
    }
    if (!std::exchange(m_wantRunning, false)) {
        return;
    }
    // A listener left on another port closes, and the route the panel needs may have the core.
    settleLater();
}

// ---- what is wanted

QCoro::Task<CoreOwner::Settled> CoreOwner::settle()
{
    if (m_closed) {
        co_return Settled::closedOutcome();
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
    ++m_wishes;
    if (!running) {
        ++m_stops;
        m_wantRunning = false;
        // A stop never waits for the panel's hosts.
        auto stopping = settle();
        co_return co_await stopping;
    }
    const auto alive = m_alive;
    const std::uint64_t stops = m_stops;
    auto resolving = resolveHosts();
    co_await resolving;
    if (!*alive || m_closed) {
        co_return Settled::closedOutcome();
    }
    Settled overtaken;
    overtaken.overtaken = true;
    if (m_stops != stops) {
        // A stop asked while the hosts were looked up: it is the last word.
        co_return overtaken;
    }
    // Wanted from the moment the settle is queued: the pass that covers it is this start's own.
    ++m_wishes;
    m_wantRunning = true;
    // A start tries again what the core refused before.
    m_liveRefused.reset();
    auto settling = settle();
    Settled settled = co_await settling;
    if (!*alive) {
        co_return Settled::closedOutcome();
    }
    if (m_stops != stops) {
        settled.overtaken = true;
    }
    co_return settled;
}

QCoro::Task<CoreOwner::Settled> CoreOwner::applyUser()
{
    ++m_userAsked;
    return settleWithHosts();
}

QCoro::Task<CoreOwner::Settled> CoreOwner::settleWithHosts()
{
    const auto alive = m_alive;
    auto resolving = resolveHosts();
    co_await resolving;
    if (!*alive) {
        co_return Settled::closedOutcome();
    }
    auto settling = settle();
    co_return co_await settling;
}

QCoro::Task<CoreOwner::Settled> CoreOwner::applyLive()
{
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

QCoro::Task<QString> CoreOwner::chooseProxy(model::ChangeProxyParams params, QString profileId)
{
    if (m_closed) {
        co_return QStringLiteral("clientClosing");
    }
    auto answer = std::make_shared<Answer>();
    m_choices.push_back(Choice {std::move(params), std::move(profileId), answer});
    auto settling = settle();
    co_await settling;
    co_return co_await answer->wait();
}

QCoro::Task<QString> CoreOwner::deleteCoreFile(QString path)
{
    if (m_closed) {
        co_return QStringLiteral("clientClosing");
    }
    auto answer = std::make_shared<Answer>();
    m_deletions.emplace_back(std::move(path), answer);
    auto settling = settle();
    co_await settling;
    co_return co_await answer->wait();
}

// ---- settling

QCoro::Task<void> CoreOwner::run()
{
    m_busy = true;
    const auto alive = m_alive;
    // Whatever ends this run, a throw included, the next settle starts one of its own.
    const auto ended = qScopeGuard([this, alive] {
        if (*alive) {
            m_busy = false;
        }
    });
    for (;;) {
        if (m_waiters.empty()) {
            // Between settles, the clean-up: it gives way to any road asked meanwhile.
            if (!m_cleanUpAsked || m_imports > 0 || m_closed || m_core != Core::ready) {
                break;
            }
            auto cleaning = cleanUp();
            co_await cleaning;
            if (!*alive) {
                co_return;
            }
            if (m_waiters.empty()) {
                break;
            }
            continue;
        }
        if ((m_core == Core::settingUp || m_core == Core::comingBack) && !m_closed) {
            // A core on its way (a restart's, a reconnect's, the start-up's) is what this pass
            // settles on, within the limit of a set-up: a road asked meanwhile, such as the panel's
            // route coming back after the user's proxy stopped, is carried rather than refused.
            // The pass covers every ask made until it reads what is wanted, after this wait: a
            // start asked meanwhile is met by this pass, and hears its outcome from it.
            auto waiting
                = waitWhile([this] { return m_core == Core::settingUp || m_core == Core::comingBack; });
            co_await waiting;
            if (!*alive) {
                co_return;
            }
        }
        const std::uint64_t covering = m_asked;
        Settled result;
        if (m_closed) {
            result.noCore = true;
        } else {
            try {
                auto passing = pass();
                result = co_await passing;
            } catch (...) {
                if (!*alive) {
                    co_return;
                }
                result.userError = stepFailure(std::current_exception());
            }
            if (!*alive) {
                co_return;
            }
        }
        if (!result.ok()) {
            result.told = std::make_shared<bool>(false);
            noteFailure(result);
        }
        try {
            auto asides = sendAsides();
            co_await asides;
        } catch (...) {
            if (*alive) {
                m_state.services().print().log(
                    QStringLiteral("Choices and deletions failed: ") + stepFailure(std::current_exception()),
                    model::LogLevel::warning);
            }
        }
        if (!*alive) {
            co_return;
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
}

void CoreOwner::noteFailure(const Settled &settled)
{
    if (settled.noCore) {
        return;
    }
    const QString why = !settled.userError.isEmpty() ? settled.userError
        : !settled.liveError.isEmpty()               ? settled.liveError
        : settled.listenFailed                       ? i18n::appLocalizations().portConflictTip()
                                                     : QString();
    if (why.isEmpty()) {
        // The route's own failures are not the user's proxy's.
        return;
    }
    if (m_failuresCore != m_coreGeneration) {
        m_failuresCore = m_coreGeneration;
        m_failures.clear();
    }
    // Only a bring-back's few first passes are read: a core refusing for hours keeps no history.
    constexpr std::size_t kKept = 16;
    if (m_failures.size() == kKept) {
        m_failures.erase(m_failures.begin());
    }
    m_failures.push_back(Failure {settled.told, why});
}

CoreOwner::UserWanted CoreOwner::takeWanted() const
{
    const model::Config &config = m_state.config();
    const bool realTun = m_state.appState().realTunEnable;
    UserWanted wanted;
    wanted.settings = config.patchClashConfig;
    wanted.settings.tun.enable = realTun;
    wanted.setupState = m_state.getSetupState(config.currentProfileId.value_or(QString()));
    const PanelLink &panel = m_state.panel();
    if (panel.campusHosts) {
        wanted.extras.campusHosts = panel.campusHosts();
    }
    if (!(panel.offlineMode && panel.offlineMode())) {
        wanted.extras.apiHosts = m_apiHosts;
    }
    wanted.extras.forceApiProxy = panel.apiNeedsProxy && panel.apiNeedsProxy();
    wanted.live = m_state.configViews().updateParamsProvider()->value();
    wanted.live.tun.enable = realTun;
    wanted.userAsked = m_userAsked;
    return wanted;
}

bool CoreOwner::needsUser(const UserWanted &wanted) const
{
    return m_runs != Runs::user || !m_userTaken || m_userSent < wanted.userAsked
        || wanted.setupState.needSetup(m_userTaken->setupState) || !(wanted.extras == m_userTaken->extras);
}

bool CoreOwner::needsLive(const UserWanted &wanted) const
{
    return m_runs == Runs::user && m_liveTaken != wanted.live && m_liveRefused != wanted.live;
}

QCoro::Task<CoreOwner::Settled> CoreOwner::pass()
{
    Settled result;
    const auto alive = m_alive;
    // Nothing is awaited before what is wanted is read: the run waited for a core on its way
    // before it marked the asks this pass covers.
    const std::uint64_t generation = m_coreGeneration;
    if (!sameCore(generation)) {
        result.noCore = true;
        co_return result;
    }
    auto &core = m_state.coreController();
    // The asks this pass answers: a start or stop asked from here on is met by a pass of its own.
    const std::uint64_t wishes = m_wishes;
    if (m_wantRunning && !model::getProfile(m_state.config().profiles, m_state.config().currentProfileId)) {
        // Without a profile the user's configuration is empty and opens no port: there is nothing
        // to run, whichever road asked (a start that waited for a core while the profile went, a
        // bring-back), and the wish goes as the deletion's stop takes it.
        m_wantRunning = false;
    }
    const bool routeTarget = !m_wantRunning && m_route.has_value() && !m_startingUp;
    const Runs target = routeTarget ? Runs::route : Runs::user;
    const bool listen = m_wantRunning || routeTarget;
    // What is wanted of the user's configuration, taken in one step: whatever changes from here
    // on differs from what this pass hands over, and the next pass carries it.
    UserWanted wanted = takeWanted();
    // The port this pass puts the user's listener on: a port asked for meanwhile is the next
    // pass's, and no failure of this one.
    const qint64 passPort = wanted.settings.mixedPort;

    // 1. A listener that is not the target's closes first, so that no port of the user's is open
    // while the proxy is not wanted, and the route's port never carries the user's configuration.
    if (m_listening && (!listen || m_runs != target)) {
        auto stopping = core.stopListener();
        const bool stopped = co_await stopping;
        if (!*alive) {
            co_return result;
        }
        if (!sameCore(generation)) {
            result.noCore = true;
            co_return result;
        }
        if (!stopped) {
            // The listener may still be open: nothing is handed over beside it.
            (m_runs == Runs::route ? result.routeError : result.userError)
                = QStringLiteral("coreListenerNotClosed");
            co_return result;
        }
        m_listening = false;
        showRunning();
    }

    // 2. The configuration.
    if (target == Runs::route) {
        if (m_runs != Runs::route || m_routeSent != m_route) {
            auto sending = sendRoute(*m_route, generation);
            result.routeError = co_await sending;
        }
    } else if (needsUser(wanted)) {
        auto sending = sendUser(std::move(wanted), generation);
        result.userError = co_await sending;
    } else if (needsLive(wanted)) {
        auto sending = sendLive(std::move(wanted), generation);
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
    const bool userListener = target == Runs::user && listen;
    if (!result.routeError.isEmpty() || !result.userError.isEmpty() || !result.liveError.isEmpty()) {
        if (userListener && m_listening && m_runPort != passPort) {
            // The core kept its listener on the port it had: the proxy is not where the settings
            // say, and does not run as shown.
            dropRunning(wishes);
        }
        showRunning();
        co_return result;
    }

    // 3. The target's listener, on the port the settings name.
    if (userListener && m_runPort != passPort) {
        result.listenFailed = true;
        dropRunning(wishes);
    } else if (listen && !m_listening) {
        auto opening = m_state.coreService().startListenerAnswer();
        const std::optional<bool> answer = co_await opening;
        if (!*alive) {
            co_return result;
        }
        if (!sameCore(generation)) {
            result.noCore = true;
            co_return result;
        }
        const bool opened = answer.value_or(false);
        m_listening = opened;
        if (!answer) {
            // Silence is a refusal, but says nothing of the port.
            (target == Runs::user ? result.userError : result.routeError) = QStringLiteral("coreNoAnswer");
            if (target == Runs::user) {
                dropRunning(wishes);
            }
        } else if (!opened && target == Runs::user) {
            result.listenFailed = true;
            dropRunning(wishes);
        } else if (!opened) {
            result.routeListenFailed = true;
        }
    }
    showRunning();
    co_return result;
}

QCoro::Task<QString> CoreOwner::sendUser(UserWanted wanted, std::uint64_t generation)
{
    const auto alive = m_alive;
    const bool controllerOpen = wanted.settings.externalController == model::ExternalControllerStatus::open;
    // Recorded before the apply, so that changes arriving meanwhile are compared with what is
    // being applied; taken back when the apply fails, so that the next check tries it again.
    const auto previous = m_state.lastSetupState();
    m_state.setLastSetupState(wanted.setupState);
    const QString path = m_state.runtimeConfigPath();
    const std::optional<QByteArray> before = readWhole(path);
    QString refusal;
    try {
        auto applying = m_state.setupConfig(wanted.settings, wanted.setupState, wanted.extras,
            [this, alive, generation] { return *alive && sameCore(generation); });
        refusal = co_await applying;
    } catch (...) {
        refusal = stepFailure(std::current_exception());
    }
    if (!*alive) {
        co_return refusal;
    }
    refusal = handOverRefusal(std::move(refusal), sameCore(generation), path, before);
    if (!refusal.isEmpty()) {
        if (m_state.lastSetupState() == wanted.setupState) {
            m_state.setLastSetupState(previous);
        }
        co_return refusal;
    }
    m_runs = Runs::user;
    m_runPort = wanted.settings.mixedPort;
    ++m_userEpoch;
    m_userSent = wanted.userAsked;
    m_liveTaken = wanted.live;
    m_liveRefused.reset();
    m_routeSent.reset();
    // Without a profile the core gets an empty configuration, which carries no secret.
    m_keyed = controllerOpen && !wanted.setupState.profileId.value_or(QString()).isEmpty();
    m_userTaken = std::make_unique<UserWanted>(std::move(wanted));
    co_return QString();
}

QCoro::Task<QString> CoreOwner::sendLive(UserWanted wanted, std::uint64_t generation)
{
    const model::UpdateParams params = wanted.live;
    const bool controllerOpen = params.externalController == model::ExternalControllerStatus::open;
    if (controllerOpen && !m_keyed) {
        // The live update has no key for the controller's secret: opening it that way would
        // leave it open to every local process. The full hand-over opens it with the secret.
        auto sending = sendUser(std::move(wanted), generation);
        co_return co_await sending;
    }
    const auto alive = m_alive;
    QString refusal;
    try {
        auto updating = m_state.coreController().updateConfig(params);
        refusal = co_await updating;
    } catch (...) {
        refusal = stepFailure(std::current_exception());
    }
    if (!*alive) {
        co_return refusal;
    }
    if (!sameCore(generation)) {
        co_return refusal.isEmpty() ? coreWentText() : refusal;
    }
    if (!refusal.isEmpty()) {
        // Not sent again until what is wanted changes, or a start asks for it.
        m_liveRefused = params;
        co_return refusal;
    }
    m_liveTaken = params;
    m_liveRefused.reset();
    // The core moves its listener with the port.
    m_runPort = params.mixedPort;
    if (!controllerOpen) {
        m_keyed = false;
    }
    co_return QString();
}

QCoro::Task<QString> CoreOwner::sendRoute(panel::RouteConfig config, std::uint64_t generation)
{
    const auto alive = m_alive;
    if (!sameCore(generation)) {
        co_return coreWentText();
    }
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
    refusal = handOverRefusal(std::move(refusal), sameCore(generation), path, before);
    if (!refusal.isEmpty()) {
        co_return refusal;
    }
    m_runs = Runs::route;
    m_runPort = 0;
    m_routeSent = std::move(config);
    m_userTaken.reset();
    m_liveTaken.reset();
    m_keyed = false;
    // The core no longer runs what was applied last: the user's next hand-over is never skipped.
    m_state.setLastSetupState(std::nullopt);
    co_return QString();
}

QCoro::Task<void> CoreOwner::sendAsides()
{
    const auto alive = m_alive;
    const std::uint64_t generation = m_coreGeneration;
    for (auto &[params, profileId, answer] : std::exchange(m_choices, {})) {
        if (!sameCore(generation) || profileId.isEmpty() || userProfile() != profileId) {
            // The stored choice goes with the next hand-over of the user's configuration.
            answer->resolve(QString());
            continue;
        }
        auto changing = answerOf(m_state.coreController().changeProxy(params));
        const QString refusal = co_await changing;
        if (!*alive) {
            co_return;
        }
        answer->resolve(refusal);
    }
    for (auto &[path, answer] : std::exchange(m_deletions, {})) {
        if (!sameCore(generation)) {
            answer->resolve(QStringLiteral("coreNotRunning"));
            continue;
        }
        auto deleting = answerOf(m_state.coreController().deleteFile(path));
        const QString refusal = co_await deleting;
        if (!*alive) {
            co_return;
        }
        answer->resolve(refusal);
    }
}

} // namespace vantrel::app
