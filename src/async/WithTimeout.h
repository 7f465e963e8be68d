#pragma once

#include "async/Clock.h"
#include "async/detail/SharedOutcome.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vantrel::async {

// The task's result when it arrives within the limit, else the fallback's result at the limit.
// A task that fails within the limit fails the whole call. A late task keeps running on its own
// and its result is dropped; give it a cancellation token to stop it early.
template <typename T, typename Fallback>
requires std::is_invocable_r_v<T, Fallback &> QCoro::Task<T> withTimeout(
    Clock &clock, QCoro::Task<T> task, Duration limit, Fallback fallback)
{
    auto outcome = std::make_shared<detail::SharedOutcome<T>>();
    detail::settleFrom(outcome, std::move(task));
    TimerHandle timer;
    if (!outcome->isSettled()) {
        // The timer lives in this frame, so the fallback it refers to outlives it.
        timer = clock.singleShot(limit, [outcome, &fallback] {
            try {
                outcome->resolve(fallback());
            } catch (...) {
                outcome->fail(std::current_exception());
            }
        });
    }
    // This frame is the outcome's one consumer: the value passes through without a copy.
    co_return co_await outcome->take();
}

// The limit of a bounded wait when the caller names none.
inline constexpr Duration kDefaultTimeout = std::chrono::seconds(180);
// How long after the limit the clean-up runs, so that a late answer may still land first.
inline constexpr Duration kCleanupGrace = std::chrono::milliseconds(300);

namespace detail {

// A timer that keeps itself alive until it has fired; nobody has to hold it.
inline void fireAndForget(Clock &clock, Duration delay, std::function<void()> callback)
{
    auto holder = std::make_shared<TimerHandle>();
    *holder = clock.singleShot(delay, [holder, callback = std::move(callback)]() mutable {
        // Dropping the handle inside its own callback releases this very lambda.
        auto keep = std::move(callback);
        holder->cancel();
        keep();
    });
}

} // namespace detail

// As above, with the limit defaulting to 180 s and a clean-up that runs at the limit + 300 ms
// whether the task finished in time, late or never: it drops whatever the caller kept for the
// task (a pending entry), once nothing can be waiting for it any more.
template <typename T, typename Fallback>
requires std::is_invocable_r_v<T, Fallback &> QCoro::Task<T> withTimeout(Clock &clock, QCoro::Task<T> task,
    std::optional<Duration> limit, std::function<void()> cleanup, Fallback fallback)
{
    const Duration bound = limit.value_or(kDefaultTimeout);
    if (cleanup) {
        detail::fireAndForget(clock, bound + kCleanupGrace, std::move(cleanup));
    }
    auto bounded = withTimeout(clock, std::move(task), bound, std::move(fallback));
    co_return co_await bounded;
}

} // namespace vantrel::async
