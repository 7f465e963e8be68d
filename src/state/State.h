#pragma once

#include "state/Equality.h"
#include "state/Store.h"

#include <functional>
#include <type_traits>
#include <utility>

namespace vantrel::state {

enum class Delivery {
    OnChange, // only later changes
    Immediate, // also once at once, with the current value as both previous and new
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
template <typename Root, typename T> class State {
public:
    using Value = T;

    State(Store<Root> &store, Lens<Root, T> lens)
        : m_store(&store)
        , m_lens(std::move(lens))
    {
    }

    T value() const { return m_lens.get(m_store->get()); }
    // A reference into the current root; valid until the next change.
    const T &ref() const { return m_lens.get(m_store->get()); }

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
    Subscription listen(QObject *context, std::function<void(const T &, const T &)> function,
        Delivery delivery = Delivery::OnChange)
    {
        if (delivery == Delivery::Immediate) {
            const auto snapshot = m_store->snapshot();
            function(m_lens.get(*snapshot), m_lens.get(*snapshot));
        }
        return m_store->listen(context,
            [get = m_lens.get, function = std::move(function)](const auto &previous, const auto &current) {
                const T &before = get(*previous);
                const T &after = get(*current);
                if (!stateEquals(before, after)) {
                    function(before, after);
                }
            });
    }

    // Like listen, for a part of the value that notifies only when that part
    // changes by value.
    template <typename Selector, typename R = std::decay_t<std::invoke_result_t<Selector, const T &>>>
    Subscription select(QObject *context, Selector selector,
        std::function<void(const R &, const R &)> function, Delivery delivery = Delivery::OnChange)
    {
        if (delivery == Delivery::Immediate) {
            const R current = selector(m_lens.get(m_store->get()));
            function(current, current);
        }
        return m_store->listen(context,
            [get = m_lens.get, selector, function = std::move(function)](
                const auto &previous, const auto &current) {
                const T &whole = get(*current);
                const T &wholeBefore = get(*previous);
                if (stateEquals(wholeBefore, whole)) {
                    return; // the slice did not change, so no part of it did
                }
                const R before = selector(wholeBefore);
                const R after = selector(whole);
                if (!(before == after)) {
                    function(before, after);
                }
            });
    }

private:
    Store<Root> *m_store;
    Lens<Root, T> m_lens;
};

} // namespace vantrel::state
