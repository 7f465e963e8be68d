// The core's life: its start, set-up, restart, loss and end, as the owner's own steps.
#include "app/CoreOwner.h"

#include "app/CoreOwnerParts.h"
#include "i18n/AppLocalizations.h"

#include <algorithm>

namespace vantrel::app {

using owner_parts::coreWentText;
using owner_parts::stepFailure;

namespace {

// The core needs a moment after connecting before it takes requests reliably.
constexpr async::Duration kSettleAfterConnect {300};

} // namespace

QCoro::Task<QString> CoreOwner::startCore()
{
    if (m_closed) {
        co_return QStringLiteral("clientClosing");
    }
    coreSettingUp();
    const auto alive = m_alive;
    QString failure;
    try {
        auto preloading = m_state.coreController().preload();
        failure = co_await preloading;
    } catch (...) {
        failure = stepFailure(std::current_exception());
    }
    if (*alive && !failure.isEmpty() && m_core == Core::settingUp) {
        coreGone();
    }
    co_return failure;
}

QCoro::Task<bool> CoreOwner::setUpCore(qint64 version)
{
    const auto alive = m_alive;
    auto &core = m_state.coreController();
    const std::uint64_t generation = linkGeneration();
    const auto ours = [this, alive, generation] {
        return *alive && !m_closed && m_state.coreController().isCompleted()
            && linkGeneration() == generation;
    };
    bool initialised = false;
    try {
        auto asking = core.isInit();
        initialised = co_await asking;
        if (ours() && !initialised) {
            auto initialising = core.init(version);
            initialised = co_await initialising;
        }
    } catch (...) {
        initialised = false;
    }
    if (!ours()) {
        co_return false;
    }
    if (!initialised) {
        m_state.services().print().log(
            QStringLiteral("The core did not initialise"), model::LogLevel::warning);
        coreGone();
        co_return false;
    }
    coreReady();
    co_return true;
}

QCoro::Task<void> CoreOwner::stopCore(bool comingBack)
{
    coreGone(comingBack);
    auto stopping = m_state.coreController().shutdown();
    co_await stopping;
}

QCoro::Task<void> CoreOwner::endLostCore()
{
    if (m_bringing || m_closed) {
        // The core a start brings is not the lost one.
        co_return;
    }
    auto stopping = m_state.coreController().shutdown();
    co_await stopping;
}

void CoreOwner::setStatus(model::CoreStatus status)
{
    m_state.root().runTimeStates().coreStatusProvider().set(status);
}

QCoro::Task<CoreOwner::BringUp> CoreOwner::bringUp()
{
    if (m_bringing) {
        const auto joining = m_bringing;
        co_return co_await joining->wait();
    }
    const auto alive = m_alive;
    const auto outcome = std::make_shared<Started>();
    m_bringing = outcome;
    BringUp result;
    try {
        auto bringing = bringUpAlone();
        result = co_await bringing;
    } catch (...) {
        result.why = stepFailure(std::current_exception());
    }
    if (*alive && m_bringing == outcome) {
        m_bringing.reset();
    }
    outcome->resolve(result);
    co_return result;
}

QCoro::Task<CoreOwner::BringUp> CoreOwner::bringUpAlone()
{
    const auto alive = m_alive;
    BringUp result;
    setStatus(model::CoreStatus::connecting);
    auto starting = startCore();
    const QString failure = co_await starting;
    if (!*alive || m_closed) {
        result.why = QStringLiteral("clientClosing");
        co_return result;
    }
    if (!failure.isEmpty()) {
        m_state.services().print().log(
            QStringLiteral("Connect core failed: ") + failure, model::LogLevel::warning);
        setStatus(model::CoreStatus::disconnected);
        if (m_hooks.startFailed) {
            m_hooks.startFailed(failure);
        }
        result.why = failure;
        result.told = true;
        auto stopping = stopCore(false);
        co_await stopping;
        co_return result;
    }
    const std::uint64_t generation = linkGeneration();
    if (!m_state.isService()) {
        co_await m_state.clock().sleep(kSettleAfterConnect);
        if (!*alive || m_closed) {
            result.why = QStringLiteral("clientClosing");
            co_return result;
        }
    }
    if (!m_state.coreController().isCompleted() || linkGeneration() != generation) {
        // It connected and went again before it took a request.
        setStatus(model::CoreStatus::disconnected);
        result.why = coreWentText();
        result.lost = true;
        co_return result;
    }
    setStatus(model::CoreStatus::connected);
    auto settingUp = setUpCore(m_state.appState().version);
    const bool ready = co_await settingUp;
    if (!*alive || m_closed) {
        result.why = QStringLiteral("clientClosing");
        co_return result;
    }
    if (!ready) {
        setStatus(model::CoreStatus::disconnected);
        result.why
            = m_state.coreController().isCompleted() ? QStringLiteral("coreNotInitialised") : coreWentText();
        result.lost = true;
        co_return result;
    }
    result.up = true;
    co_return result;
}

QCoro::Task<QString> CoreOwner::afterSetUp()
{
    if (m_hooks.setUp) {
        auto settingUp = m_hooks.setUp();
        co_return co_await settingUp;
    }
    auto settling = settle();
    const Settled settled = co_await settling;
    if (settled.ok() || settled.noCore || !settled.claimTelling()) {
        co_return QString();
    }
    if (!settled.userError.isEmpty()) {
        co_return settled.userError;
    }
    if (!settled.liveError.isEmpty()) {
        co_return settled.liveError;
    }
    co_return settled.listenFailed ? i18n::appLocalizations().portConflictTip() : QString();
}

QCoro::Task<void> CoreOwner::endBringUp(bool runAgain, std::uint64_t wishes)
{
    const auto alive = m_alive;
    // The core just set up: every pass on it so far was part of this bring-back.
    const std::uint64_t core = m_coreGeneration;
    auto settingUp = afterSetUp();
    QString failure = co_await settingUp;
    if (!*alive || m_closed) {
        co_return;
    }
    const std::vector<Failure> met = m_failuresCore == core ? m_failures : std::vector<Failure> {};
    const auto toldAs = [&met](const QString &why) {
        return std::count_if(
            met.begin(), met.end(), [&why](const Failure &f) { return f.told && *f.told && f.why == why; });
    };
    if (!failure.isEmpty() && toldAs(failure) > 1) {
        // Another road's pass on this core met the same failure first and told it: the
        // bring-back's own pass, which met it again, is not told twice.
        failure.clear();
    }
    if (runAgain && m_wishes == wishes && m_core == Core::ready && !userProxyRuns()) {
        // The core came back and the user's proxy does not run on it (refused, never handed over,
        // its file gone): that is a failed start, not a wish to keep. Left, it would open the
        // proxy unasked once the cause cleared, and keep the panel's route from the core. A pass
        // that met a taken port dropped the wish already; the failure is the same.
        if (std::exchange(m_wantRunning, false)) {
            settleLater();
        }
        const bool toldAlready
            = std::any_of(met.begin(), met.end(), [](const Failure &f) { return f.told && *f.told; });
        if (failure.isEmpty() && !toldAlready && !met.empty()) {
            // The pass that met it answered only roads that tell nothing (a proxy choice, the
            // panel's route): the bring-back tells it.
            *met.back().told = true;
            failure = met.back().why;
        }
        m_state.services().print().log(QStringLiteral("The proxy did not run again: ")
                + (failure.isEmpty() ? QStringLiteral("told already") : failure),
            model::LogLevel::warning);
    }
    if (!failure.isEmpty()) {
        tell(failure);
    }
}

void CoreOwner::tell(const QString &why)
{
    if (m_hooks.startFailed) {
        m_hooks.startFailed(why);
    }
}

QCoro::Task<bool> CoreOwner::bringUpCore()
{
    if (m_closed) {
        co_return false;
    }
    if (m_core == Core::ready && m_state.coreController().isCompleted()) {
        co_return true;
    }
    if (m_bringing) {
        // Another start or a restart brings the core: this one is that one.
        const auto joining = m_bringing;
        const BringUp joined = co_await joining->wait();
        co_return joined.up;
    }
    const auto alive = m_alive;
    const bool runAgain = m_wantRunning;
    const std::uint64_t wishes = m_wishes;
    auto bringing = bringUp();
    const BringUp result = co_await bringing;
    if (!*alive) {
        co_return false;
    }
    if (!result.up) {
        if (result.lost) {
            lose(result.why, result.told, true);
        }
        co_return false;
    }
    auto settingUp = endBringUp(runAgain, wishes);
    co_await settingUp;
    co_return *alive &&m_core == Core::ready;
}

QCoro::Task<bool> CoreOwner::restartCore()
{
    if (m_closed) {
        co_return false;
    }
    if (m_restarting) {
        // Asked together with one under way: one core is started, and both hear how it went.
        const auto joining = m_restarting;
        const BringUp joined = co_await joining->wait();
        co_return joined.up;
    }
    const auto alive = m_alive;
    const auto outcome = std::make_shared<Started>();
    m_restarting = outcome;
    if (m_bringing) {
        // A start under way ends first (within its limits); then its core is replaced.
        const auto starting = m_bringing;
        co_await starting->wait();
        if (!*alive || m_closed) {
            if (*alive && m_restarting == outcome) {
                m_restarting.reset();
            }
            outcome->resolve(BringUp {});
            co_return false;
        }
    }
    // The wish to run is untouched: the new core opens the user's listener again.
    const bool runAgain = m_wantRunning;
    const std::uint64_t wishes = m_wishes;
    BringUp result;
    try {
        auto stopping = stopCore(true);
        co_await stopping;
        if (*alive && !m_closed) {
            if (m_hooks.ended) {
                m_hooks.ended();
            }
            auto bringing = bringUp();
            result = co_await bringing;
        }
    } catch (...) {
        result.why = stepFailure(std::current_exception());
    }
    if (*alive && m_restarting == outcome) {
        m_restarting.reset();
    }
    // A restart asked from here on starts another core: this one is up, or failed.
    outcome->resolve(result);
    if (!*alive || m_closed) {
        co_return false;
    }
    if (!result.up) {
        // The core lost while it came, or one that did not come at all: the reconnect policy
        // brings one back, or what needs a core hears at once that none is coming.
        lose(result.why.isEmpty() ? coreWentText() : result.why, result.told, true);
        co_return false;
    }
    auto settingUp = endBringUp(runAgain, wishes);
    co_await settingUp;
    if (!*alive || m_closed) {
        co_return false;
    }
    if (runAgain && userProxyRuns() && m_hooks.runsAgain) {
        auto pointing = m_hooks.runsAgain();
        co_await pointing;
    }
    co_return *alive &&m_core == Core::ready;
}

void CoreOwner::lose(const QString &why, bool told, bool endLink)
{
    if (m_closed) {
        return;
    }
    const auto linkLeft = [this] { return !m_bringing && m_state.coreController().isCompleted(); };
    if (endLink && linkLeft()) {
        // A start's core that went or did not initialise: its link ends here, so that its end,
        // heard later, is not a second loss.
        m_state.coreService().endLink();
    }
    const bool comingBack = m_lossListener && m_lossListener(why, told);
    if (!comingBack) {
        // No core will run the proxy: the wish goes, as a failed start's does, so that a core the
        // user starts later does not open the proxy unasked.
        m_wantRunning = false;
    }
    if (!comingBack && linkLeft()) {
        // Nobody ends what is left of the lost core: what still asks it fails now.
        m_state.coreService().endLink();
    }
    if (!m_bringing) {
        coreGone(comingBack);
    }
}

void CoreOwner::onCrash(const QString &message)
{
    // Only the end of the link that is current counts: one the client ended itself (a stop, a
    // restart) was dropped before this was heard.
    if (m_closed || !m_state.coreController().isCompleted()) {
        return;
    }
    if (!m_bringing) {
        // The dead link stays until the lost core is ended (endLostCore); what asks meanwhile is
        // held by the link for the next core's set-up, or fails when none is coming.
        lose(message, false, false);
        return;
    }
    // The start that brings this core sees it go, and reports the loss itself, as what waited on
    // the link goes on.
    coreGone(true);
    m_state.coreService().endLink();
}

void CoreOwner::coreSettingUp()
{
    m_core = Core::settingUp;
    coreGoneState();
    tellLink(corelink::CoreSetUp::coming);
}

void CoreOwner::coreReady()
{
    if (m_closed) {
        return;
    }
    m_core = Core::ready;
    m_coreGeneration = linkGeneration();
    tellLink(corelink::CoreSetUp::ready);
    changed();
}

void CoreOwner::coreGone(bool comingBack)
{
    m_core = comingBack ? Core::comingBack : Core::absent;
    coreGoneState();
    tellLink(comingBack ? corelink::CoreSetUp::coming : corelink::CoreSetUp::none);
}

void CoreOwner::tellLink(corelink::CoreSetUp setUp)
{
    // Once closed, the owner said its last word; the link may already be going with the state.
    if (!m_closed) {
        m_state.coreService().setCoreSetUp(setUp);
    }
}

void CoreOwner::coreGoneState()
{
    m_runs = Runs::nothing;
    m_listening = false;
    m_runPort = 0;
    m_routeSent.reset();
    m_userTaken.reset();
    m_liveTaken.reset();
    m_keyed = false;
    showRunning();
    changed();
}

} // namespace vantrel::app
