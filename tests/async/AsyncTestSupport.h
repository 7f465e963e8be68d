#pragma once

#include "async/Clock.h"

#include <QCoroTask>
#include <QTest>
#include <gtest/gtest.h>

#include <exception>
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

} // namespace vantrel::async::testing
