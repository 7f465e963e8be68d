#pragma once

#include <QCoroTask>

#include <exception>

namespace vantrel::test {

template <typename T> QCoro::Task<T> catching(QCoro::Task<T> task, std::exception_ptr &failure)
{
    try {
        co_return co_await task;
    } catch (...) {
        failure = std::current_exception();
        co_return T {};
    }
}

// Runs the task to its end and rethrows its failure; QCoro::waitFor would
// wait forever on a task that throws.
template <typename T> T waitOrThrow(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    T result = QCoro::waitFor(catching(std::move(task), failure));
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

} // namespace vantrel::test
