#pragma once

#include "async/Clock.h"
#include "async/VirtualClock.h"

#include <QCoroTask>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace vantrel::async::testing {

// Takes the result of a task that must have finished by now (virtual time never needs a loop),
// rethrowing its failure. QCoro::waitFor would wait forever on a failed task.
template <typename T> T resultOf(QCoro::Task<T> &task)
{
    EXPECT_TRUE(task.isReady()) << "the task has not finished";
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    std::exception_ptr error;
    [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                value.emplace(0);
            } else {
                value.emplace(co_await task);
            }
        } catch (...) {
            error = std::current_exception();
        }
    }();
    if (error) {
        std::rethrow_exception(error);
    }
    if (!value) {
        throw std::logic_error("the task has not finished");
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*value);
    }
}

// For tasks that finish on the real event loop (worker threads), with a bound on the wait.
template <typename T> T waitForResult(QCoro::Task<T> &task)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 10000));
    return resultOf(task);
}

template <typename T>
QCoro::Task<T> after(Clock &clock, Duration delay, T value, CancellationToken token = {})
{
    co_await clock.sleep(delay, std::move(token));
    co_return value;
}

template <typename T> QCoro::Task<T> failAfter(Clock &clock, Duration delay, std::string message)
{
    co_await clock.sleep(delay);
    throw std::runtime_error(message);
}

// Real work (sockets, workers, child processes) gets the event loop while virtual time moves
// 10 ms per round, slow enough that a 10 s link limit is far beyond any real delay here.
// True once `condition` holds, false when `virtualLimit` has passed without it.
inline bool driveUntil(VirtualClock &clock, const std::function<bool()> &condition, Duration virtualLimit)
{
    using namespace std::chrono_literals;
    for (auto passed = Duration(0); passed <= virtualLimit; passed += 10ms) {
        if (QTest::qWaitFor(condition, 2)) {
            return true;
        }
        clock.advance(10ms);
    }
    return condition();
}

} // namespace vantrel::async::testing
