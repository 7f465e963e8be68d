#pragma once

#include "async/Clock.h"

#include <QCoroTask>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace vantrel::async {

// An argument outside its allowed range, with the argument's name and value.
class InvalidArgument final : public std::invalid_argument {
public:
    InvalidArgument(std::string name, long long value, const std::string &message)
        : std::invalid_argument("Invalid value for " + name + " (" + std::to_string(value) + "): " + message)
        , m_name(std::move(name))
        , m_value(value)
        , m_message(message)
    {
    }

    const std::string &name() const { return m_name; }
    long long value() const { return m_value; }
    const std::string &message() const { return m_message; }

private:
    std::string m_name;
    long long m_value;
    std::string m_message;
};

// Runs the task until the test accepts its result or the attempts run out, waiting `delay`
// between attempts; then returns the last result, accepted or not. A task that throws ends the
// retry with that failure: only rejected results are retried.
template <typename ShouldRetry, typename Factory,
    typename T = typename std::invoke_result_t<Factory &>::value_type>
requires std::is_invocable_r_v<bool, ShouldRetry &, const T &> QCoro::Task<T> retry(
    Clock &clock, ShouldRetry shouldRetry, Factory task, int maxAttempts = 3, Duration delay = Duration(200))
{
    if (maxAttempts < 1) {
        throw InvalidArgument("maxAttempts", maxAttempts, "must be > 0");
    }
    for (int attempt = 1;; ++attempt) {
        T result = co_await task();
        if (attempt == maxAttempts || !shouldRetry(result)) {
            co_return result;
        }
        if (delay > Duration::zero()) {
            co_await clock.sleep(delay);
        }
    }
}

} // namespace vantrel::async
