#pragma once

#include "async/CancellationToken.h"
#include "async/TimerHandle.h"

#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <functional>

class QObject;

namespace vantrel::async {

using Duration = std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

class Clock;

// `co_await clock.sleep(d, token)`: resumes after d, or throws Cancelled as soon as the token is
// cancelled.
class SleepAwaiter final {
public:
    SleepAwaiter(Clock &clock, Duration delay, CancellationToken token);
    // Moved only before it suspends: the cancellation callback points at it while it waits.
    SleepAwaiter(SleepAwaiter &&) = default;
    SleepAwaiter &operator=(SleepAwaiter &&) = delete;

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume();

private:
    Clock &m_clock;
    Duration m_delay;
    CancellationToken m_token;
    TimerHandle m_timer;
    CancellationRegistration m_registration;
};

// The one source of time and timers in the client, so that every timed behaviour can run on
// virtual time in tests. Timers fire on the event loop of the thread that scheduled them.
class Clock {
public:
    Clock() = default;
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;
    virtual ~Clock() = default;

    // Monotonic time, for intervals and expiry.
    virtual TimePoint now() const = 0;
    // Wall-clock time, for what is shown or stored.
    virtual QDateTime currentDateTime() const = 0;

    // A context object that is destroyed before the timer fires silences the callback.
    [[nodiscard]] TimerHandle singleShot(Duration delay, std::function<void()> callback);
    [[nodiscard]] TimerHandle singleShot(Duration delay, QObject *context, std::function<void()> callback);
    [[nodiscard]] TimerHandle every(Duration interval, QObject *context, std::function<void()> callback);

    [[nodiscard]] SleepAwaiter sleep(Duration delay, CancellationToken token = {});

protected:
    // The callback already carries the context guard and the uncaught-error barrier.
    virtual TimerHandle schedule(Duration delay, bool repeat, std::function<void()> callback) = 0;
};

// The real clock of the process (steady time and Qt timers).
Clock &systemClock();

} // namespace vantrel::async
