#pragma once

#include "async/Clock.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <vector>

namespace vantrel::async {

// Remembered results, each with an absolute expiry on the clock's monotonic time (a wall-clock
// jump neither revives nor kills entries). Above the size cap the entries that expire first go.
template <typename Key, typename T> class TtlMemo final {
public:
    // A capacity of 0 means no cap.
    TtlMemo(Clock &clock, std::size_t capacity)
        : m_clock(clock)
        , m_capacity(capacity)
    {
    }

    // An entry counts until its expiry has passed; an expired one is removed on lookup.
    std::optional<T> get(const Key &key)
    {
        const auto it = m_entries.find(key);
        if (it == m_entries.end()) {
            return std::nullopt;
        }
        if (m_clock.now() > it->second.expiresAt) {
            m_entries.erase(it);
            return std::nullopt;
        }
        return it->second.value;
    }

    void put(const Key &key, T value, Duration ttl)
    {
        m_entries.insert_or_assign(key, Entry {std::move(value), m_clock.now() + ttl});
        trim();
    }

    void remove(const Key &key) { m_entries.erase(key); }
    void clear() { m_entries.clear(); }
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        T value;
        TimePoint expiresAt;
    };

    void trim()
    {
        if (m_capacity == 0 || m_entries.size() <= m_capacity) {
            return;
        }
        std::vector<typename std::map<Key, Entry>::iterator> order;
        order.reserve(m_entries.size());
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            order.push_back(it);
        }
        const auto excess = static_cast<std::ptrdiff_t>(m_entries.size() - m_capacity);
        std::nth_element(order.begin(), order.begin() + excess - 1, order.end(),
            [](auto a, auto b) { return a->second.expiresAt < b->second.expiresAt; });
        std::for_each(order.begin(), order.begin() + excess, [this](auto it) { m_entries.erase(it); });
    }

    Clock &m_clock;
    std::size_t m_capacity;
    std::map<Key, Entry> m_entries;
};

} // namespace vantrel::async
