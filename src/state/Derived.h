#pragma once

#include "state/Dependants.h"
#include "state/Listeners.h"
#include "state/State.h"

#include <QObject>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantrel::state {

namespace detail {

// A derived value as the flush queue and its inputs see it.
class DerivedNode : public Dependant, public std::enable_shared_from_this<DerivedNode> {
public:
    DerivedNode() = default;
    DerivedNode(const DerivedNode &) = delete;
    DerivedNode &operator=(const DerivedNode &) = delete;
    virtual ~DerivedNode() = default;

    // Tells listeners of a change by value since they last heard.
    virtual void flush() = 0;
};

// Derived values whose listeners are owed a word, told together once per
// event-loop turn: however many inputs changed in the turn, each value
// recomputes and notifies at most once. One queue per thread, since values
// live on the thread of their event loop.
class FlushQueue final {
public:
    static FlushQueue &forThisThread();

    void add(std::weak_ptr<DerivedNode> node);
    // Runs what is queued now; what listeners queue meanwhile waits for the
    // next turn.
    void run();

private:
    std::vector<std::weak_ptr<DerivedNode>> m_pending;
    std::unique_ptr<QObject> m_context;
    bool m_posted = false;
};

// The source protocol: an input of a derived value is an object with
// `attach(Dependant &)`, called once, and `current()`, called on every
// computation. State containers, stores and derived values (by reference or
// shared handle) become inputs as they are; select() and watchExternal()
// make the other kinds.
template <typename S>
concept Source = requires(S source, Dependant &dependant)
{
    source.attach(dependant);
    source.current();
};

template <typename S>
concept Watchable = requires(S &source, Dependant &dependant)
{
    {
        source.watch(dependant)
        } -> std::same_as<Link>;
    source.current();
};

template <typename S> class RefSource final {
public:
    explicit RefSource(S &source)
        : m_source(&source)
    {
    }
    void attach(Dependant &dependant) { m_link = m_source->watch(dependant); }
    decltype(auto) current() { return m_source->current(); }

private:
    S *m_source;
    Link m_link;
};

// Holds its input, so that the input lives as long as what depends on it.
template <typename S> class SharedSource final {
public:
    explicit SharedSource(std::shared_ptr<S> source)
        : m_source(std::move(source))
    {
    }
    void attach(Dependant &dependant) { m_link = m_source->watch(dependant); }
    decltype(auto) current() { return m_source->current(); }

private:
    std::shared_ptr<S> m_source;
    Link m_link;
};

template <typename S> auto toSource(S &&source)
{
    using Plain = std::remove_cvref_t<S>;
    if constexpr (Source<Plain>) {
        return Plain(std::forward<S>(source));
    } else if constexpr (requires { typename Plain::element_type; }) {
        static_assert(Watchable<typename Plain::element_type>, "not an input of a derived value");
        return SharedSource<typename Plain::element_type>(std::forward<S>(source));
    } else {
        static_assert(std::is_lvalue_reference_v<S> && Watchable<Plain>, "not an input of a derived value");
        return RefSource<Plain>(source);
    }
}

template <typename S> using SourceOf = decltype(toSource(std::declval<S>()));

// Only derive() makes derived values: they must be shared objects.
struct DeriveTag {
    explicit DeriveTag() = default;
};

} // namespace detail

// A picked part of a state container as an input: the derived value gets
// the part, and is marked stale only when the part changes by value, not on
// every change of the container.
template <typename S, typename Picker> class Selection final {
public:
    Selection(S &source, Picker picker)
        : m_source(&source)
        , m_picker(std::move(picker))
    {
    }
    void attach(detail::Dependant &dependant)
    {
        using Whole = std::remove_cvref_t<decltype(m_source->current())>;
        m_link = m_source->watch(dependant, [picker = m_picker](const Whole &before, const Whole &after) {
            return !(picker(before) == picker(after));
        });
    }
    auto current() { return m_picker(m_source->current()); }

private:
    S *m_source;
    Picker m_picker;
    detail::Link m_link;
};

template <typename S, typename Picker> Selection<S, Picker> select(S &source, Picker picker)
{
    return Selection<S, Picker>(source, std::move(picker));
}

// An input from outside the state (the panel account): anything with
// listen(context, listener) that says when its value changes, read through
// `read`.
template <typename S, typename Read> class External final {
public:
    External(S &source, Read read)
        : m_source(&source)
        , m_read(std::move(read))
        , m_context(std::make_unique<QObject>())
    {
    }
    void attach(detail::Dependant &dependant)
    {
        m_source->listen(
            m_context.get(), [&dependant](const auto &, const auto &) { dependant.invalidate(); });
    }
    auto current() { return m_read(*m_source); }

private:
    S *m_source;
    Read m_read;
    // Ends the listener with the derived value that owns this input.
    std::unique_ptr<QObject> m_context;
};

template <typename S, typename Read> External<S, Read> watchExternal(S &source, Read read)
{
    return External<S, Read>(source, std::move(read));
}

// A value computed from inputs: state containers, picked parts of them,
// other derived values. Made by derive().
//
// A change of an input marks the value and everything derived from it stale
// at once, so a read right after the change is current at every level; the
// value itself is recomputed only when read. Listeners hear at most once per
// event-loop turn, and only of a change by value. A listener keeps the value
// alive for as long as its context lives, so a listener attached through a
// handle that is dropped at once (a family called in passing) keeps working.
template <typename T> class Derived final : public detail::DerivedNode {
public:
    using Value = T;

    template <typename Compute, typename... Sources>
    Derived(detail::DeriveTag, Compute compute, Sources &&...sources)
        : m_inputs(std::make_unique<InputsOf<Compute, detail::SourceOf<Sources>...>>(
            std::move(compute), detail::toSource(std::forward<Sources>(sources))...))
    {
        m_inputs->attach(*this);
    }
    Derived(const Derived &) = delete;
    Derived &operator=(const Derived &) = delete;
    ~Derived() override = default;

    const T &value()
    {
        if (m_dirty) {
            // Left stale if the computation throws, so that the next read
            // tries again.
            m_value = m_inputs->compute();
            m_dirty = false;
        }
        return *m_value;
    }
    const T &current() { return value(); }

    // Calls `function(previous, current)` after every change, for as long as
    // `context` lives.
    Subscription listen(QObject *context, Listener<T> function, Delivery delivery = Delivery::OnChange)
    {
        const T now = value();
        if (m_listeners.empty()) {
            m_notified = now;
        }
        const Listener<T> immediate = delivery == Delivery::Immediate ? function : Listener<T> {};
        Subscription subscription = m_listeners.add(context, std::move(function), shared_from_this());
        if (immediate) {
            immediate(nullptr, now);
        }
        return subscription;
    }

    detail::Link watch(detail::Dependant &dependant) { return m_dependants.add(dependant); }

private:
    struct Inputs {
        Inputs() = default;
        Inputs(const Inputs &) = delete;
        Inputs &operator=(const Inputs &) = delete;
        virtual ~Inputs() = default;
        virtual void attach(detail::Dependant &dependant) = 0;
        virtual T compute() = 0;
    };

    template <typename Compute, typename... Sources> struct InputsOf final : Inputs {
        InputsOf(Compute computeFunction, Sources... inputs)
            : function(std::move(computeFunction))
            , sources(std::move(inputs)...)
        {
        }
        void attach(detail::Dependant &dependant) override
        {
            std::apply([&](auto &...source) { (source.attach(dependant), ...); }, sources);
        }
        T compute() override
        {
            return std::apply([&](auto &...source) -> T { return function(source.current()...); }, sources);
        }

        Compute function;
        std::tuple<Sources...> sources;
    };

    void invalidate() override
    {
        // Whatever depends on a stale value is stale already: it was marked
        // with it, and reading it would have refreshed this one.
        if (m_dirty) {
            return;
        }
        m_dirty = true;
        m_dependants.invalidate();
        if (!m_listeners.empty() && !m_queued) {
            m_queued = true;
            detail::FlushQueue::forThisThread().add(weak_from_this());
        }
    }

    void flush() override
    {
        m_queued = false;
        if (m_listeners.empty()) {
            return;
        }
        // Copies: a listener may drop the last handle of this value.
        T now = value();
        if (m_notified && *m_notified == now) {
            return;
        }
        std::optional<T> before = std::exchange(m_notified, now);
        if (before) {
            m_listeners.notify(*before, now);
        }
    }

    std::unique_ptr<Inputs> m_inputs;
    std::optional<T> m_value;
    bool m_dirty = true;
    bool m_queued = false;
    std::optional<T> m_notified; // what listeners were last told
    detail::Dependants<> m_dependants;
    Listeners<T> m_listeners;
};

// A derived value of `compute(inputs' current values...)`, whose inputs are
// exactly `sources`. Give compute lambdas an explicit return type (or T):
// with QStringBuilder on, a lambda that concatenates strings returns a
// builder that still points at the lambda's temporaries.
template <typename T = void, typename Compute, typename... Sources>
auto derive(Compute compute, Sources &&...sources)
{
    using Result = std::conditional_t<std::is_void_v<T>,
        std::decay_t<std::invoke_result_t<Compute &,
            decltype(std::declval<detail::SourceOf<Sources> &>().current())...>>,
        T>;
    return std::make_shared<Derived<Result>>(
        detail::DeriveTag {}, std::move(compute), std::forward<Sources>(sources)...);
}

} // namespace vantrel::state
