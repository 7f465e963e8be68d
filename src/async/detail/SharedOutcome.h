#pragma once

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel::async::detail {

// A result that is settled once and awaited by any number of coroutines, each of which gets
// its own copy. Waiters resume synchronously inside resolve()/fail().
template <typename T> class SharedOutcome final : public std::enable_shared_from_this<SharedOutcome<T>> {
public:
    bool isSettled() const { return m_value.has_value() || m_error != nullptr; }

    bool resolve(T value)
    {
        if (isSettled()) {
            return false;
        }
        m_value.emplace(std::move(value));
        wake();
        return true;
    }

    bool fail(std::exception_ptr error)
    {
        if (isSettled()) {
            return false;
        }
        m_error = std::move(error);
        wake();
        return true;
    }

    class Awaiter final {
    public:
        explicit Awaiter(std::shared_ptr<SharedOutcome> outcome)
            : m_outcome(std::move(outcome))
        {
        }
        bool await_ready() const noexcept { return m_outcome->isSettled(); }
        void await_suspend(std::coroutine_handle<> waiting) { m_outcome->m_waiters.push_back(waiting); }
        T await_resume() const
        {
            if (m_outcome->m_error) {
                std::rethrow_exception(m_outcome->m_error);
            }
            return *m_outcome->m_value;
        }

    private:
        std::shared_ptr<SharedOutcome> m_outcome;
    };

    Awaiter wait() { return Awaiter(this->shared_from_this()); }

private:
    void wake()
    {
        // A resumed waiter may drop the last other reference to this outcome.
        const auto self = this->shared_from_this();
        auto waiters = std::exchange(m_waiters, {});
        for (auto waiting : waiters) {
            waiting.resume();
        }
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// Settles the outcome from a task, value or failure. Runs detached, owning the task.
template <typename T>
QCoro::Task<void> settleFrom(std::shared_ptr<SharedOutcome<T>> outcome, QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    try {
        value.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        outcome->fail(error);
    } else {
        outcome->resolve(std::move(*value));
    }
}

template <typename T> QCoro::Task<T> awaitOutcome(std::shared_ptr<SharedOutcome<T>> outcome)
{
    co_return co_await outcome->wait();
}

} // namespace vantrel::async::detail
