#include "app/CoreOwner.h"

#include "app/CoreOwnerParts.h"

namespace vantrel::app {

using owner_parts::kSetUpLimit;

CoreOwner::CoreOwner(GlobalState &state)
    : m_state(state)
{
    m_state.coreEvents().addListener(this);
    m_state.coreService().setCoreSetUp(corelink::CoreSetUp::none);
}

CoreOwner::~CoreOwner()
{
    m_state.coreEvents().removeListener(this);
    close();
    *m_alive = false;
}

std::uint64_t CoreOwner::linkGeneration() const
{
    return m_state.coreService().linkGeneration();
}

qint64 CoreOwner::settingsPort() const
{
    return m_state.config().patchClashConfig.mixedPort;
}

bool CoreOwner::userProxyRuns() const
{
    return m_runs == Runs::user && m_listening && m_runPort == settingsPort();
}

std::optional<QString> CoreOwner::userProfile() const
{
    return m_runs == Runs::user && m_userTaken ? m_userTaken->setupState.profileId : std::nullopt;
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

QCoro::Task<bool> CoreOwner::waitForCoreSetUp()
{
    if (m_core == Core::ready || m_closed || m_core == Core::absent) {
        // No core and none coming: what needs one fails now, not after a limit.
        co_return m_core == Core::ready && !m_closed;
    }
    // A core lost a moment ago is being brought back: what needs it waits for that, within a
    // limit, rather than reach the new one before its set-up.
    const auto alive = m_alive;
    auto waiting = waitWhile([this] { return m_core == Core::comingBack || m_core == Core::settingUp; });
    co_await waiting;
    co_return *alive && !m_closed && m_core == Core::ready;
}

QCoro::Task<bool> CoreOwner::waitWhile(std::function<bool()> condition)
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
    co_return co_await waiting;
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
    m_state.coreService().setCoreSetUp(corelink::CoreSetUp::none);
    const Settled closed = Settled::closedOutcome();
    for (auto &[asked, outcome] : std::exchange(m_waiters, {})) {
        outcome->resolve(closed);
    }
    for (const Choice &choice : std::exchange(m_choices, {})) {
        // Not taken: no core will hear it, and the stored choice goes with the next start.
        choice.answer->resolve(QStringLiteral("clientClosing"));
    }
    for (auto &[path, answer] : std::exchange(m_deletions, {})) {
        answer->resolve(QStringLiteral("clientClosing"));
    }
}

QCoro::Task<bool> CoreOwner::endForExit()
{
    close();
    auto ending = m_state.coreController().destroy();
    co_return co_await ending;
}

void CoreOwner::startUpBegins()
{
    m_startingUp = true;
    if (m_core == Core::absent) {
        // The start-up brings a core: what needs one waits for it.
        m_core = Core::comingBack;
        tellLink(corelink::CoreSetUp::coming);
    }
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

} // namespace vantrel::app
