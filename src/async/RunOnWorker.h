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
// exception the function threw. The result is moved to the caller, never copied: a worker's
// result may be a whole configuration, and a copy would be made on the event-loop thread.
template <typename F, typename... Args>
auto runOnWorker(F function, Args... args) -> QCoro::Task<std::invoke_result_t<F, Args...>>
{
    static_assert((!std::is_pointer_v<Args> && ...), "pass plain copies to a worker, not pointers");
    using Result = std::invoke_result_t<F, Args...>;
    QFuture<Result> future = QtConcurrent::run(std::move(function), std::move(args)...);
    // Awaiting the untyped future only waits (and rethrows); the result stays in place to be taken.
    QFuture<void> finished(future);
    try {
        co_await finished;
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception()) {
            std::rethrow_exception(wrapped.exception());
        }
        throw;
    }
    if constexpr (!std::is_void_v<Result>) {
        co_return future.takeResult();
    }
}

} // namespace vantrel::async
