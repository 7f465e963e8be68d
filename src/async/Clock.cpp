/*
 * Turns a clock's one virtual timer call into guarded callbacks and awaitable sleeps. Both
 * one-shot and repeating timers wrap their callback before scheduling, so an exception it throws
 * is reported rather than passed to the timer. A sleep arms a timer and a cancellation callback,
 * and either can resume the coroutine.
 */
#include "async/Clock.h"

#include "async/SystemClock.h"
#include "async/UncaughtError.h"
#include "async/detail/ContextGuard.h"

#include <utility>

namespace vantrel::async {

namespace {

std::function<void()> guarded(QObject *context, std::function<void()> callback)
{
    return [callback = detail::boundTo(context, std::move(callback))] {
        try {
            callback();
        } catch (...) {
            reportUncaughtError(std::current_exception());
        }
    };
}

} // namespace

SleepAwaiter::SleepAwaiter(Clock &clock, Duration delay, CancellationToken token)
    : m_clock(clock)
    , m_delay(delay)
    , m_token(std::move(token))
{
}

bool SleepAwaiter::await_ready() const noexcept
{
    // A delay of 0 or -5 ms skips the timer, yet await_resume still throws if the token is
    // cancelled.
    return m_delay <= Duration::zero() || m_token.isCancelled();
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> waiting)
{
    m_timer = m_clock.singleShot(m_delay, [waiting] { waiting.resume(); });
    m_registration = m_token.onCancel([this, waiting] {
        // Stopped before resuming, so the timer cannot resume the same handle again.
        m_timer.cancel();
        waiting.resume();
    });
}

void SleepAwaiter::await_resume()
{
    m_timer.cancel();
    // After a normal wake-up, a later cancel must not resume this coroutine.
    m_registration.reset();
    m_token.throwIfCancelled();
}

TimerHandle Clock::singleShot(Duration delay, std::function<void()> callback)
{
    return singleShot(delay, nullptr, std::move(callback));
}

TimerHandle Clock::singleShot(Duration delay, QObject *context, std::function<void()> callback)
{
    return schedule(delay, false, guarded(context, std::move(callback)));
}

TimerHandle Clock::every(Duration interval, QObject *context, std::function<void()> callback)
{
    return schedule(interval, true, guarded(context, std::move(callback)));
}

SleepAwaiter Clock::sleep(Duration delay, CancellationToken token)
{
    return SleepAwaiter(*this, delay, std::move(token));
}

Clock &systemClock()
{
    // Built on the first call, then shared by all callers.
    static SystemClock clock;
    return clock;
}

} // namespace vantrel::async
