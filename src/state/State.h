#pragma once

#include "state/Equality.h"
#include "state/Store.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vantrel::state {

enum class Delivery {
    OnChange, // only later changes
    Immediate, // also once at once, with no previous value
};

// How a container reaches its slice of a root value. `get` hands out a
// reference into the root, so comparing slices on every root change copies
// nothing.
template <typename Root, typename T> struct Lens {
    std::function<const T &(const Root &)> get;
    std::function<void(Root &, T)> put;

    static Lens member(T Root::*field)
    {
        return Lens {[field](const Root &root) -> const T & { return root.*field; },
            [field](Root &root, T value) { root.*field = std::move(value); }};
    }
};

template <typename Root, typename T> Lens<Root, T> fieldLens(T Root::*field)
{
    return Lens<Root, T>::member(field);
}

// A state container: a lens on one slice of a store. It keeps no copy of
// its own, so every reader sees the one truth in the store; a change is
// written back before any listener hears of it, and a value equal to the
// current one (by StateEquality) changes and notifies nothing.
//
// Each container is one slice of its store and keeps its own listeners and
// dependants, so a change of another slice costs it one comparison.
// Containers kept in a family are shared objects; a listener keeps such a
// container alive for as long as its context lives.
template <typename Root, typename T>
class State : private Store<Root>::Slice, public std::enable_shared_from_this<State<Root, T>> {
public:
    using Value = T;

    State(Store<Root> &store, Lens<Root, T> lens)
        : m_store(&store)
        , m_lens(std::move(lens))
    {
        m_store->attach(*this);
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;
    ~State() override { m_store->detach(*this); }

    T value() const { return m_lens.get(m_store->get()); }
    // A reference into the current root; valid until the next change.
    const T &ref() const { return m_lens.get(m_store->get()); }
    const T &current() const { return ref(); }

    // Returns whether the value changed.
    bool set(T next)
    {
        if (stateEquals(m_lens.get(m_store->get()), next)) {
            return false;
        }
        m_store->modify([&](Root &root) { m_lens.put(root, std::move(next)); });
        return true;
    }

    template <typename Function> bool update(Function &&function)
    {
        return set(std::forward<Function>(function)(value()));
    }

    // Calls `function(previous, current)` after every change of this slice,
    // for as long as `context` lives.
    Subscription listen(QObject *context, Listener<T> function, Delivery delivery = Delivery::OnChange)
    {
        if (m_listeners.empty()) {
            m_published = m_store->snapshot();
        }
        const Listener<T> immediate = delivery == Delivery::Immediate ? function : Listener<T> {};
        Subscription subscription
            = m_listeners.add(context, std::move(function), this->weak_from_this().lock());
        if (immediate) {
            // Held, so that the value stays valid even if the call changes it.
            const auto snapshot = m_store->snapshot();
            immediate(nullptr, m_lens.get(*snapshot));
        }
        return subscription;
    }

    // Like listen, for a part of the value: the function hears only when
    // that part changes by value.
    template <typename Selector, typename R = std::decay_t<std::invoke_result_t<Selector, const T &>>>
    Subscription select(
        QObject *context, Selector selector, Listener<R> function, Delivery delivery = Delivery::OnChange)
    {
        return listen(
            context,
            [selector = std::move(selector), function = std::move(function)](
                const T *previous, const T &current) {
                const R after = selector(current);
                if (!previous) {
                    function(nullptr, after);
                    return;
                }
                const R before = selector(*previous);
                if (!(before == after)) {
                    function(&before, after);
                }
            },
            delivery);
    }

    // Marks `dependant` stale on every change of this slice.
    detail::Link watch(detail::Dependant &dependant) { return m_dependants.add(dependant); }
    // Marks `dependant` stale on the changes for which `affected` holds.
    detail::Link watch(detail::Dependant &dependant, std::function<bool(const T &, const T &)> affected)
    {
        return m_dependants.add(dependant, std::move(affected));
    }

private:
    using Snapshot = typename Store<Root>::Snapshot;

    void invalidate(const Root &previous, const Root &current) override
    {
        if (m_dependants.empty()) {
            return;
        }
        const T &before = m_lens.get(previous);
        const T &after = m_lens.get(current);
        if (!stateEquals(before, after)) {
            m_dependants.invalidate(before, after);
        }
    }

    void deliver(const Snapshot &latest) override
    {
        if (m_listeners.empty()) {
            return;
        }
        // Locals: this container may go away while its listeners run.
        const Snapshot before = std::exchange(m_published, latest);
        const Snapshot after = latest;
        const T &was = m_lens.get(*before);
        const T &is = m_lens.get(*after);
        if (!stateEquals(was, is)) {
            m_listeners.notify(was, is);
        }
    }

    Store<Root> *m_store;
    Lens<Root, T> m_lens;
    detail::Dependants<T, T> m_dependants;
    Listeners<T> m_listeners;
    // The root whose slice the listeners last heard of.
    Snapshot m_published;
};

} // namespace vantrel::state
