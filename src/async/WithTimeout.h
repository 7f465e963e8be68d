#pragma once

#include "async/Clock.h"
#include "async/detail/SharedOutcome.h"

#include <QCoroTask>

#include <memory>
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
    co_return co_await outcome->wait();
}

} // namespace vantrel::async
