#pragma once

#include "async/detail/SharedOutcome.h"

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vantrel::async {

// Callers that ask with the same key while a run is in flight share that run and its result
// (value or failure); the key is free again as soon as the run ends.
template <typename Key, typename T> class SingleFlight final {
public:
    template <typename Factory>
    requires std::is_invocable_r_v<QCoro::Task<T>, Factory &> QCoro::Task<T> run(
        const Key &key, Factory factory)
    {
        if (auto it = m_inflight->find(key); it != m_inflight->end()) {
            return detail::awaitOutcome(it->second);
        }
        auto outcome = std::make_shared<detail::SharedOutcome<T>>();
        // Registered before the run starts, so a run that ends at once still clears its own entry.
        m_inflight->emplace(key, outcome);
        execute(m_inflight, key, outcome, std::move(factory));
        return detail::awaitOutcome(std::move(outcome));
    }

    bool contains(const Key &key) const { return m_inflight->contains(key); }

    // Forgets the runs in flight; they still deliver to their callers but are no longer shared.
    void clear() { m_inflight->clear(); }

private:
    using Outcome = std::shared_ptr<detail::SharedOutcome<T>>;
    using Inflight = std::map<Key, Outcome>;

    // Holds the map weakly, as the run may outlive this object.
    template <typename Factory>
    static QCoro::Task<void> execute(
        std::weak_ptr<Inflight> inflight, Key key, Outcome outcome, Factory factory)
    {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await factory());
        } catch (...) {
            error = std::current_exception();
        }
        // Only our own entry: after clear() the key may belong to a newer run.
        if (auto map = inflight.lock()) {
            if (auto it = map->find(key); it != map->end() && it->second == outcome) {
                map->erase(it);
            }
        }
        if (error) {
            outcome->fail(error);
        } else {
            outcome->resolve(std::move(*value));
        }
    }

    std::shared_ptr<Inflight> m_inflight = std::make_shared<Inflight>();
};

} // namespace vantrel::async
