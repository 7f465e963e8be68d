#pragma once

#include "state/Listeners.h"
#include "state/State.h"

#include <QObject>

#include <functional>
#include <utility>

namespace vantrel::state {

// A value computed from other states. Input changes only mark it stale; the
// recomputation runs once per event-loop turn however many inputs changed,
// and listeners hear of it only when the result differs by value. Reading
// value() always gives the current result, recomputing on demand.
// Give compute lambdas an explicit return type: with QStringBuilder on, a
// lambda that concatenates strings returns a builder that still points at
// the lambda's temporaries.
template <typename T> class Derived final {
public:
    using Compute = std::function<T()>;

    explicit Derived(Compute compute)
        : m_compute(std::move(compute))
        , m_value(m_compute())
        , m_notified(m_value)
    {
    }
    Derived(const Derived &) = delete;
    Derived &operator=(const Derived &) = delete;

    // Any source with listen(context, function(previous, current)): states,
    // stores' slices, other derived values.
    template <typename Source> Derived &dependsOn(Source &source)
    {
        source.listen(&m_context, [this](const auto &, const auto &) { invalidate(); });
        return *this;
    }

    const T &value()
    {
        refresh();
        return m_value;
    }

    Subscription listen(QObject *context, std::function<void(const T &, const T &)> function,
        Delivery delivery = Delivery::OnChange)
    {
        if (delivery == Delivery::Immediate) {
            const T &current = value();
            function(current, current);
        }
        return m_listeners.add(context, std::move(function));
    }

    // Marks the value stale; the recomputation follows in this turn's queue.
    void invalidate()
    {
        m_dirty = true;
        if (m_scheduled) {
            return;
        }
        m_scheduled = true;
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_scheduled = false;
                flush();
            },
            Qt::QueuedConnection);
    }

private:
    void refresh()
    {
        if (m_dirty) {
            m_dirty = false;
            m_value = m_compute();
        }
    }

    void flush()
    {
        refresh();
        if (m_value == m_notified) {
            return;
        }
        T previous = std::exchange(m_notified, m_value);
        m_listeners.notify(previous, m_notified);
    }

    QObject m_context; // owns the input subscriptions, so they end with this value
    Compute m_compute;
    T m_value;
    T m_notified; // what listeners were last told
    bool m_dirty = false;
    bool m_scheduled = false;
    Listeners<T, T> m_listeners;
};

} // namespace vantrel::state
