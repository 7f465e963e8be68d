#pragma once

#include "state/Listeners.h"

#include <memory>
#include <utility>

namespace vantrel::state {

// Holds one immutable root value (the configuration, the run-time state) and
// tells its listeners about every replacement with the previous and the new
// root. Roots are kept behind shared pointers so that a notification in
// progress keeps both versions alive even when a listener replaces the root
// again, and so that readers can hold a consistent snapshot cheaply.
template <typename Root> class Store final {
public:
    using Snapshot = std::shared_ptr<const Root>;

    explicit Store(Root initial = Root {})
        : m_root(std::make_shared<const Root>(std::move(initial)))
    {
    }
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    const Root &get() const { return *m_root; }
    Snapshot snapshot() const { return m_root; }

    // Replaces the root and notifies. The new root is in place before the
    // first listener runs.
    void replace(Root next)
    {
        Snapshot previous = std::exchange(m_root, std::make_shared<const Root>(std::move(next)));
        Snapshot current = m_root;
        m_listeners.notify(previous, current);
    }

    // Applies a change to a copy of the current root and stores the result.
    template <typename Change> void modify(Change &&change)
    {
        Root next = *m_root;
        std::forward<Change>(change)(next);
        replace(std::move(next));
    }

    Subscription listen(
        QObject *context, std::function<void(const Snapshot &previous, const Snapshot &current)> function)
    {
        return m_listeners.add(context, std::move(function));
    }

private:
    Snapshot m_root;
    Listeners<Snapshot, Snapshot> m_listeners;
};

} // namespace vantrel::state
