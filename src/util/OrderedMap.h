#pragma once

#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace vantrel::util {

// A small map that keeps insertion order (stored documents and the core's
// configuration come back in the order the user wrote them) but compares by
// entries, whatever their order. Lookups are linear: these maps hold a
// handful of entries (hosts, DNS policies, per-group choices).
template <class V, class K = QString> class OrderedMap final {
public:
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> entries)
    {
        for (const auto &e : entries) {
            insertOrAssign(e.first, e.second);
        }
    }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void reserve(std::size_t n) { m_entries.reserve(n); }

    const V *find(const K &key) const
    {
        for (const auto &e : m_entries) {
            if (e.first == key) {
                return &e.second;
            }
        }
        return nullptr;
    }
    bool contains(const K &key) const { return find(key) != nullptr; }
    V value(const K &key, const V &fallback = V {}) const
    {
        const V *v = find(key);
        return v ? *v : fallback;
    }

    // An existing key keeps its place, a new one goes last.
    void insertOrAssign(const K &key, V value)
    {
        for (auto &e : m_entries) {
            if (e.first == key) {
                e.second = std::move(value);
                return;
            }
        }
        m_entries.emplace_back(key, std::move(value));
    }
    // For readers that already know the key is new (keys of a JSON object).
    void appendUnique(K key, V value) { m_entries.emplace_back(std::move(key), std::move(value)); }
    bool remove(const K &key)
    {
        const auto it = std::find_if(
            m_entries.begin(), m_entries.end(), [&key](const value_type &e) { return e.first == key; });
        if (it == m_entries.end()) {
            return false;
        }
        m_entries.erase(it);
        return true;
    }

    bool operator==(const OrderedMap &b) const
    {
        if (size() != b.size()) {
            return false;
        }
        for (const auto &e : m_entries) {
            const V *other = b.find(e.first);
            if (!other || !(*other == e.second)) {
                return false;
            }
        }
        return true;
    }

private:
    std::vector<value_type> m_entries;
};

// A set that keeps insertion order and compares regardless of it.
template <class T> class OrderedSet final {
public:
    using value_type = T;
    using size_type = std::size_t;
    using const_iterator = typename std::vector<T>::const_iterator;

    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> items)
    {
        for (const auto &i : items) {
            insert(i);
        }
    }

    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    bool contains(const T &v) const { return std::find(m_items.begin(), m_items.end(), v) != m_items.end(); }
    bool insert(const T &v)
    {
        if (contains(v)) {
            return false;
        }
        m_items.push_back(v);
        return true;
    }
    bool remove(const T &v)
    {
        const auto it = std::find(m_items.begin(), m_items.end(), v);
        if (it == m_items.end()) {
            return false;
        }
        m_items.erase(it);
        return true;
    }

    bool operator==(const OrderedSet &b) const
    {
        if (size() != b.size()) {
            return false;
        }
        return std::all_of(begin(), end(), [&b](const T &v) { return b.contains(v); });
    }

private:
    std::vector<T> m_items;
};

} // namespace vantrel::util
