#pragma once

#include "async/CancellationToken.h"
#include "async/detail/SharedOutcome.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel::async {

// One contender of a race: a value is a success; no value or a failure is not.
template <typename T> using Attempt = std::function<QCoro::Task<std::optional<T>>(CancellationToken)>;

namespace detail {

template <typename T> struct Race {
    std::shared_ptr<SharedOutcome<std::optional<T>>> outcome
        = std::make_shared<SharedOutcome<std::optional<T>>>();
    CancellationSource cancellation;
    std::size_t remaining = 0;
    bool decided = false;
};

// Owns its attempt, because losers keep running after the race has been decided.
template <typename T> QCoro::Task<void> runAttempt(std::shared_ptr<Race<T>> race, Attempt<T> attempt)
{
    std::optional<T> result;
    try {
        result = co_await attempt(race->cancellation.token());
    } catch (...) {
        result.reset();
    }
    --race->remaining;
    if (race->decided) {
        co_return;
    }
    if (result) {
        // Decided before cancelling: losers that end inside cancel() must not settle the race.
        race->decided = true;
        race->cancellation.cancel();
        race->outcome->resolve(std::move(result));
    } else if (race->remaining == 0) {
        race->decided = true;
        race->outcome->resolve(std::nullopt);
    }
}

} // namespace detail

// Starts every attempt at once; the first success wins and the others are cancelled through
// their tokens. Later results, successes included, are ignored. No success gives no value.
template <typename T> QCoro::Task<std::optional<T>> firstSuccess(std::vector<Attempt<T>> attempts)
{
    if (attempts.empty()) {
        co_return std::nullopt;
    }
    auto race = std::make_shared<detail::Race<T>>();
    race->remaining = attempts.size();
    for (auto &attempt : attempts) {
        detail::runAttempt(race, std::move(attempt));
        if (race->decided) {
            break;
        }
    }
    co_return co_await race->outcome->wait();
}

} // namespace vantrel::async
