#pragma once

#include "async/CancellationToken.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <utility>

namespace vantrel::async {

// Where failures go that nobody awaits: detached tasks and timer callbacks. Exceptions must not
// unwind through the event loop, so they end here instead.
using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;

// Returns the previous handler; an empty handler restores the default, which logs a critical line.
UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);
void reportUncaughtError(std::exception_ptr error) noexcept;

namespace detail {

template <typename T> QCoro::Task<void> guardTask(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (const Cancelled &) {
        // Stopped because what it belonged to went: an end, not a failure.
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}

} // namespace detail

// Lets a task run on by itself; QCoro keeps a dropped task alive until it ends.
template <typename T> void detach(QCoro::Task<T> task)
{
    detail::guardTask(std::move(task));
}

} // namespace vantrel::async
