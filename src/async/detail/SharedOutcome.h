#pragma once

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vantrel::async::detail {

// A result that is settled once and awaited by any number of coroutines, each of which gets
// its own copy; or, when it has one consumer, taken by that consumer without a copy. Waiters
// resume synchronously inside resolve()/fail().
template <typename T> class SharedOutcome final : public std::enable_shared_from_this<SharedOutcome<T>> {
    template <bool Take> class BasicAwaiter;

public:
    using Awaiter = BasicAwaiter<false>;
    using TakingAwaiter = BasicAwaiter<true>;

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

    // Every waiter gets a copy of the value.
    Awaiter wait() { return Awaiter(this->shared_from_this()); }
    // The value itself, moved out: for the one consumer of an outcome whose value may be large.
    // Anyone who waits after it gets a logic_error instead of a hollow value.
    TakingAwaiter take() { return TakingAwaiter(this->shared_from_this()); }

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
    bool m_taken = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

template <typename T> template <bool Take> class SharedOutcome<T>::BasicAwaiter final {
public:
    explicit BasicAwaiter(std::shared_ptr<SharedOutcome> outcome)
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
        if (m_outcome->m_taken) {
            throw std::logic_error("the outcome's value was taken by its consumer");
        }
        if constexpr (Take) {
            m_outcome->m_taken = true;
            return std::move(*m_outcome->m_value);
        } else {
            return *m_outcome->m_value;
        }
    }

private:
    std::shared_ptr<SharedOutcome> m_outcome;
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

// As awaitOutcome, for the outcome's one consumer: the value is moved, never copied.
template <typename T> QCoro::Task<T> takeOutcome(std::shared_ptr<SharedOutcome<T>> outcome)
{
    co_return co_await outcome->take();
}

} // namespace vantrel::async::detail
