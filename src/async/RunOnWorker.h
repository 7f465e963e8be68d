#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QException>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

namespace vantrel::async {

// Runs the function on the global thread pool and resumes the awaiting coroutine on its own
// thread. The function and its arguments are copied; pointers are refused, because whatever they
// point at would be shared with the event-loop thread without a lock. A failure arrives as the
// exception the function threw.
template <typename F, typename... Args>
auto runOnWorker(F function, Args... args) -> QCoro::Task<std::invoke_result_t<F, Args...>>
{
    static_assert((!std::is_pointer_v<Args> && ...), "pass plain copies to a worker, not pointers");
    using Result = std::invoke_result_t<F, Args...>;
    QFuture<Result> future = QtConcurrent::run(std::move(function), std::move(args)...);
    try {
        if constexpr (std::is_void_v<Result>) {
            co_await future;
        } else {
            co_return co_await future;
        }
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception()) {
            std::rethrow_exception(wrapped.exception());
        }
        throw;
    }
}

} // namespace vantrel::async
