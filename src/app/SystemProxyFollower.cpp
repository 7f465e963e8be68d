/*
 * Turns changes of the proxy state into start and stop calls on the system proxy controller, and
 * checks on a timer that the setting is still in place. A change first runs apply to its end and
 * then syncWatcher, which replaces the timer and makes a check of its own. A check that finds the
 * setting gone starts the controller again. The steps are coroutines that can overlap and can
 * outlast the follower, so they copy what they need before a wait and look again at the follower
 * or its lifetime token afterwards.
 */
#include "app/SystemProxyFollower.h"

#include "platform/system/ProxyChannel.h"
#include "platform/system/SystemProxyController.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace vantrel::app {

using model::LogLevel;
using viewstate::ProxyState;

namespace {

// The text of an exception is reachable only by throwing it again. The last handler covers thrown
// values that are not standard exceptions.
QString failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

SystemProxyFollower::SystemProxyFollower(viewstate::DerivedHandle<ProxyState> proxyState,
    platform::system::SystemProxyController *controller, platform::system::ProxyChannel *channel,
    async::Clock &clock, const platform::CommonPrint &print, QObject *parent)
    : QObject(parent)
    , m_proxyState(std::move(proxyState))
    , m_controller(controller)
    , m_channel(channel)
    , m_clock(clock)
    , m_print(print)
{
    // The first delivery has no previous value, so a system proxy left set by an earlier run
    // is cleared once at start even while the proxy is stopped.
    m_subscription = m_proxyState->listen(
        this,
        [this](const ProxyState *previous, const ProxyState &next) {
            if (previous && *previous == next) {
                return;
            }
            // The previous state is copied because the pointer belongs to the delivery, while the
            // task may go on after it.
            runTask(handleChange(previous ? std::optional<ProxyState>(*previous) : std::nullopt, next));
        },
        state::Delivery::Immediate);
}

SystemProxyFollower::~SystemProxyFollower()
{
    m_watcher.cancel();
}

void SystemProxyFollower::runTask(QCoro::Task<void> task)
{
    // Everything the coroutine needs is passed as a parameter. Captures would live in the lambda
    // object, which is gone at the end of this statement, while the coroutine may still be
    // waiting. The returned task is dropped, which does not stop it.
    [](QCoro::Task<void> running, const platform::CommonPrint &print) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await running;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // C++ exceptions carry no stack trace; the line keeps its shape for whoever reads the log.
            print.log(QStringLiteral("System proxy task failed: ") + failureText(failure) + u'\n',
                LogLevel::warning);
        }
    }(std::move(task), m_print);
}

bool SystemProxyFollower::shouldWatch(const ProxyState &state) const
{
    // A null controller or channel turns watching off altogether, as does port 0.
    return m_controller && m_channel && state.isStart && state.systemProxy && state.port > 0;
}

QCoro::Task<void> SystemProxyFollower::handleChange(std::optional<ProxyState> previous, ProxyState next)
{
    QPointer<SystemProxyFollower> self(this);
    // The first delivery, a start or a stop begins a new run, so marks left by the former one are
    // cleared. A change of port or bypass list alone keeps them.
    if (!previous || previous->isStart != next.isStart) {
        m_overrideReported = false;
        m_reapplying = false;
    }
    auto applying = apply(next);
    co_await applying;
    if (self) {
        // Watching begins after the setting was applied; an earlier check could take a setting not
        // yet made for an override.
        syncWatcher(next);
    }
}

QCoro::Task<void> SystemProxyFollower::apply(ProxyState state)
{
    const async::CancellationToken alive = m_lifetime.token();
    if (!m_controller) {
        co_return;
    }
    // The controller outlives the follower, and nothing of `this` is touched after a wait.
    platform::system::SystemProxyController *controller = m_controller;
    const platform::CommonPrint &print = m_print;
    if (state.isStart && state.systemProxy && state.port >= 1) {
        auto starting = controller->start(static_cast<int>(state.port), state.bassDomain);
        const bool started = co_await starting;
        // Comes before the result is looked at, so a follower that ended during the wait logs no
        // warning.
        alive.throwIfCancelled();
        if (!started) {
            print.log(QStringLiteral("System proxy skipped: mixed proxy is unavailable on port ")
                    + QString::number(state.port),
                LogLevel::warning);
        }
        co_return;
    }
    // Reached when the proxy is stopped, when the system-proxy setting is off, and when the port
    // is below 1.
    auto stopping = controller->stop();
    co_await stopping;
}

void SystemProxyFollower::syncWatcher(const ProxyState &state)
{
    // The old timer goes first in either case, so at most one is active and none is left when
    // watching is no longer wanted.
    m_watcher.cancel();
    if (!shouldWatch(state)) {
        m_overrideReported = false;
        m_reapplying = false;
        return;
    }
    // A check outside the timer's ticks. The ticks read the current state each time instead of
    // keeping the one from this call.
    runTask(checkApplied(state));
    m_watcher = m_clock.every(kWatchPeriod, this, [this] { runTask(checkApplied(current())); });
}

QCoro::Task<void> SystemProxyFollower::checkApplied(ProxyState checked)
{
    if (!shouldWatch(checked)) {
        co_return;
    }
    QPointer<SystemProxyFollower> self(this);
    platform::system::SystemProxyController *controller = m_controller;
    const platform::CommonPrint &print = m_print;
    // Remembered before the question is asked. If it was 4 here and is 5 after the wait, the
    // controller has moved on and the answer describes an older setting.
    const std::uint64_t generation = controller->generation();
    auto asking = m_channel->isProxyApplied(static_cast<int>(checked.port));
    const std::optional<bool> applied = co_await asking;
    if (!self) {
        co_return;
    }
    const ProxyState now = current();
    // A start or stop asked for meanwhile, or a changed input, makes this answer stale.
    if (!shouldWatch(now) || controller->generation() != generation || !(now == checked)) {
        co_return;
    }
    if (!applied) {
        // The setting could not be read; the next tick asks again.
        co_return;
    }
    // The setting is in place, so a later override earns a new warning.
    if (*applied) {
        m_overrideReported = false;
        co_return;
    }
    if (!m_overrideReported) {
        m_print.log(
            QStringLiteral("System proxy was overridden, reapplying proxy settings"), LogLevel::warning);
        m_overrideReported = true;
    }
    // Tested after the warning, so an override is logged even while an earlier repair is still
    // running.
    if (m_reapplying) {
        co_return;
    }
    m_reapplying = true;
    std::exception_ptr failure;
    try {
        const ProxyState latest = current();
        if (shouldWatch(latest) && latest == now) {
            auto starting = controller->start(static_cast<int>(latest.port), latest.bassDomain);
            const bool started = co_await starting;
            if (!started) {
                // Uses the local reference, since the follower may have gone during the wait.
                print.log(QStringLiteral("System proxy reapply skipped: mixed proxy is unavailable on port ")
                        + QString::number(latest.port),
                    LogLevel::warning);
            }
        }
    } catch (...) {
        // Held back so that the flag below is cleared first. If the exception left at once, the
        // flag would stay set and later checks would skip the repair.
        failure = std::current_exception();
    }
    if (self) {
        m_reapplying = false;
    }
    if (failure) {
        // Goes on to runTask, which logs it.
        std::rethrow_exception(failure);
    }
}

} // namespace vantrel::app
