#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace vantrel::state {

// Keeps one object per key for as long as somebody holds it: every holder of
// the same key shares the same object (and so the same private fields:
// timers, queues), and the object goes away with its last holder. A later
// get creates it afresh. Containers with no argument use a family keyed by
// nothing (see Single).
template <typename Key, typename Object> class Family final {
public:
    using Factory = std::function<std::shared_ptr<Object>(const Key &)>;

    explicit Family(Factory factory)
        : m_factory(std::move(factory))
    {
    }
    Family(const Family &) = delete;
    Family &operator=(const Family &) = delete;

    std::shared_ptr<Object> get(const Key &key)
    {
        auto it = m_objects.find(key);
        if (it != m_objects.end()) {
            if (auto alive = it->second.lock()) {
                return alive;
            }
        }
        std::erase_if(m_objects, [](const auto &entry) { return entry.second.expired(); });
        auto created = m_factory(key);
        m_objects[key] = created;
        return created;
    }

    // The object for a key if somebody holds it, else null; never creates.
    std::shared_ptr<Object> peek(const Key &key) const
    {
        const auto it = m_objects.find(key);
        return it == m_objects.end() ? nullptr : it->second.lock();
    }

    std::size_t aliveCount() const
    {
        std::size_t count = 0;
        for (const auto &entry : m_objects) {
            count += entry.second.expired() ? 0 : 1;
        }
        return count;
    }

private:
    Factory m_factory;
    std::map<Key, std::weak_ptr<Object>> m_objects;
};

// A family of exactly one object.
template <typename Object> class Single final {
public:
    using Factory = std::function<std::shared_ptr<Object>()>;

    explicit Single(Factory factory)
        : m_factory(std::move(factory))
    {
    }
    Single(const Single &) = delete;
    Single &operator=(const Single &) = delete;

    std::shared_ptr<Object> get()
    {
        if (auto alive = m_object.lock()) {
            return alive;
        }
        auto created = m_factory();
        m_object = created;
        return created;
    }

    std::shared_ptr<Object> peek() const { return m_object.lock(); }

private:
    Factory m_factory;
    std::weak_ptr<Object> m_object;
};

} // namespace vantrel::state
