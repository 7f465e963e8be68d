#pragma once

#include "state/Dependants.h"
#include "state/Listeners.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel::state {

// Holds one immutable root value (the configuration, the run-time state).
// Roots are kept behind shared pointers so that a notification in progress
// keeps the versions it compares alive even when a listener replaces the
// root again, and so that readers can hold a consistent snapshot cheaply.
//
// A replacement reaches observers through slices (the state containers), so
// that it costs in proportion to the slices that changed and their own
// observers, never to every observer of the store. It runs in two passes:
// first every dependant of a changed slice is marked stale, then listeners
// are told. Whatever a listener reads is therefore current.
template <typename Root> class Store final {
public:
    using Snapshot = std::shared_ptr<const Root>;
    using Value = Root;

    // One observed part of the root; see State.
    class Slice {
    public:
        Slice(const Slice &) = delete;
        Slice &operator=(const Slice &) = delete;
        virtual ~Slice() = default;

    protected:
        Slice() = default;

        // Marks the dependants of this slice stale if it differs between
        // the two roots; runs no user code.
        virtual void invalidate(const Root &previous, const Root &current) = 0;
        // Tells listeners of the difference between what they last heard
        // and `latest`.
        virtual void deliver(const Snapshot &latest) = 0;

    private:
        friend class Store;
        std::size_t m_slot = 0;
    };

    explicit Store(Root initial = Root {})
        : m_root(std::make_shared<const Root>(std::move(initial)))
    {
    }
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    const Root &get() const { return *m_root; }
    const Root &current() const { return *m_root; }
    Snapshot snapshot() const { return m_root; }

    // Replaces the root and notifies. The new root is in place before the
    // first listener runs.
    void replace(Root next)
    {
        const Snapshot previous = std::exchange(m_root, std::make_shared<const Root>(std::move(next)));
        const Snapshot current = m_root;
        const Walk walk(*this);
        for (std::size_t i = 0; i < m_slices.size(); ++i) {
            if (Slice *slice = m_slices[i]) {
                slice->invalidate(*previous, *current);
            }
        }
        m_wholeDependants.invalidate();
        // A listener may replace the root again; later slices then report
        // the newest root, so nobody hears an older value last.
        Snapshot latest = m_root;
        for (std::size_t i = 0; i < m_slices.size(); ++i) {
            if (m_root != latest) {
                latest = m_root;
            }
            if (Slice *slice = m_slices[i]) {
                slice->deliver(latest);
            }
        }
        deliverWhole();
    }

    // Applies a change to a copy of the current root and stores the result.
    template <typename Change> void modify(Change &&change)
    {
        Root next = *m_root;
        std::forward<Change>(change)(next);
        replace(std::move(next));
    }

    // Called with the previous and the new snapshot after every replacement.
    Subscription listen(QObject *context, Listener<Snapshot> function)
    {
        if (m_wholeListeners.empty()) {
            m_wholePublished = m_root;
        }
        return m_wholeListeners.add(context, std::move(function));
    }

    // Every replacement marks `dependant` stale.
    detail::Link watch(detail::Dependant &dependant) { return m_wholeDependants.add(dependant); }

    void attach(Slice &slice)
    {
        slice.m_slot = m_slices.size();
        m_slices.push_back(&slice);
    }

    void detach(Slice &slice)
    {
        if (m_walking > 0) {
            // The walk goes on by position; the hole is closed after it.
            m_slices[slice.m_slot] = nullptr;
            m_holes = true;
            return;
        }
        Slice *last = m_slices.back();
        m_slices[slice.m_slot] = last;
        last->m_slot = slice.m_slot;
        m_slices.pop_back();
    }

private:
    // Counts the replacements under way, also when a listener throws, and
    // closes the holes that detached slices left once the last one ends.
    struct Walk {
        Store &store;
        explicit Walk(Store &owner)
            : store(owner)
        {
            ++store.m_walking;
        }
        Walk(const Walk &) = delete;
        Walk &operator=(const Walk &) = delete;
        ~Walk()
        {
            if (--store.m_walking == 0 && store.m_holes) {
                store.compact();
            }
        }
    };

    void deliverWhole()
    {
        if (m_wholeListeners.empty()) {
            return;
        }
        const Snapshot before = std::exchange(m_wholePublished, m_root);
        const Snapshot after = m_wholePublished;
        if (before != after) {
            m_wholeListeners.notify(before, after);
        }
    }

    void compact()
    {
        std::erase(m_slices, nullptr);
        for (std::size_t i = 0; i < m_slices.size(); ++i) {
            m_slices[i]->m_slot = i;
        }
        m_holes = false;
    }

    Snapshot m_root;
    std::vector<Slice *> m_slices;
    int m_walking = 0;
    bool m_holes = false;
    detail::Dependants<> m_wholeDependants;
    Listeners<Snapshot> m_wholeListeners;
    Snapshot m_wholePublished;
};

} // namespace vantrel::state
