#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel::state {

namespace detail {
struct ListenerEntryBase {
    ListenerEntryBase() = default;
    ListenerEntryBase(const ListenerEntryBase &) = delete;
    ListenerEntryBase &operator=(const ListenerEntryBase &) = delete;
    virtual ~ListenerEntryBase() = default;

    QPointer<QObject> context;
    bool cancelled = false;
    // Holds the observed value for as long as the context lives (see
    // Listeners::add); ending the listener lets go of it.
    QMetaObject::Connection keepAlive;

    bool live() const { return !cancelled && !context.isNull(); }
    void end()
    {
        cancelled = true;
        if (keepAlive) {
            QObject::disconnect(std::exchange(keepAlive, {}));
        }
    }
};
} // namespace detail

// A handle to one registered listener. Dropping the handle keeps the
// listener (it lives as long as its context object); cancel() ends it early.
class Subscription final {
public:
    Subscription() = default;
    explicit Subscription(std::weak_ptr<detail::ListenerEntryBase> entry)
        : m_entry(std::move(entry))
    {
    }
    void cancel()
    {
        if (auto entry = m_entry.lock()) {
            entry->end();
        }
        m_entry.reset();
    }
    bool active() const
    {
        const auto entry = m_entry.lock();
        return entry && entry->live();
    }

private:
    std::weak_ptr<detail::ListenerEntryBase> m_entry;
};

// Ends its subscription when it goes out of scope.
class ScopedSubscription final {
public:
    ScopedSubscription() = default;
    ScopedSubscription(Subscription subscription) // NOLINT(google-explicit-constructor)
        : m_subscription(std::move(subscription))
    {
    }
    ScopedSubscription(ScopedSubscription &&) noexcept = default;
    ScopedSubscription &operator=(ScopedSubscription &&other) noexcept
    {
        if (this != &other) {
            m_subscription.cancel();
            m_subscription = std::move(other.m_subscription);
        }
        return *this;
    }
    ScopedSubscription(const ScopedSubscription &) = delete;
    ScopedSubscription &operator=(const ScopedSubscription &) = delete;
    ~ScopedSubscription() { m_subscription.cancel(); }

private:
    Subscription m_subscription;
};

// How a listener is told of a change: `previous` is what this listener was
// last told and is null only on the first call of an immediate delivery;
// `current` is the value now.
template <typename T> using Listener = std::function<void(const T *previous, const T &current)>;

// The listeners of one value, each bound to a context object: a listener
// whose context has been destroyed is never called again.
//
// Safe against what listeners do while being called: they may add or end
// listeners, destroy the owner of this list (the walk stops, nobody is
// called on a value that is gone), and change the value again. A change made
// during a walk is delivered after the walk, to every listener in turn, so
// that every listener hears the changes in order and its last call carries
// the current value.
template <typename T> class Listeners final {
public:
    Listeners()
        : m_core(std::make_shared<Core>())
    {
    }
    Listeners(const Listeners &) = delete;
    Listeners &operator=(const Listeners &) = delete;
    ~Listeners()
    {
        // No keep-alive connection is left to end: each held this list's
        // owner, which is going away only because none does any more.
        m_core->closed = true;
        for (const auto &entry : m_core->entries) {
            entry->cancelled = true;
        }
    }

    // `keepAlive`, when given, is held for as long as the listener is live,
    // so that a value reached through a temporary handle keeps serving the
    // listeners attached to it.
    Subscription add(QObject *context, Listener<T> function, std::shared_ptr<const void> keepAlive = {})
    {
        Q_ASSERT_X(context, "Listeners::add", "a listener needs a context object");
        Core &core = *m_core;
        if (core.depth == 0 && core.entries.size() >= 2 * core.sizeAfterPurge + 8) {
            core.purge();
        }
        auto entry = std::make_shared<Entry>();
        entry->context = context;
        entry->function = std::move(function);
        if (keepAlive) {
            // The connection, and with it the held value, goes with the
            // context; it never fires anything.
            entry->keepAlive = QObject::connect(
                context, &QObject::destroyed, context, [held = std::move(keepAlive)] { Q_UNUSED(held) });
        }
        core.entries.push_back(entry);
        return Subscription(entry);
    }

    void notify(const T &previous, const T &current)
    {
        if (m_core->entries.empty()) {
            return;
        }
        // The core outlives this object for as long as the walk runs.
        const std::shared_ptr<Core> core = m_core;
        if (core->depth > 0) {
            core->pending.emplace_back(previous, current);
            return;
        }
        // Nothing queued may outlive this walk, not even when a listener
        // throws: it would reach listeners after newer values.
        struct DropPending {
            std::deque<std::pair<T, T>> &queue;
            explicit DropPending(std::deque<std::pair<T, T>> &pending)
                : queue(pending)
            {
            }
            DropPending(const DropPending &) = delete;
            DropPending &operator=(const DropPending &) = delete;
            ~DropPending() { queue.clear(); }
        };
        const DropPending dropPending(core->pending);
        core->walk(previous, current);
        while (!core->pending.empty() && !core->closed) {
            const auto next = std::move(core->pending.front());
            core->pending.pop_front();
            core->walk(next.first, next.second);
        }
    }

    // Whether no listener may be live; cheap, and exact once dead entries
    // have been swept.
    bool empty() const { return m_core->entries.empty(); }

    std::size_t size() const
    {
        std::size_t live = 0;
        for (const auto &entry : m_core->entries) {
            live += entry->live() ? 1 : 0;
        }
        return live;
    }

private:
    struct Entry final : detail::ListenerEntryBase {
        Listener<T> function;
    };

    struct Core {
        std::vector<std::shared_ptr<Entry>> entries;
        std::deque<std::pair<T, T>> pending;
        std::size_t sizeAfterPurge = 0;
        int depth = 0;
        bool closed = false;

        void walk(const T &previous, const T &current)
        {
            // A listener that throws must not leave the list thinking a walk
            // is still running, or every later change would wait forever.
            struct Depth {
                int &counter;
                explicit Depth(int &value)
                    : counter(++value)
                {
                }
                Depth(const Depth &) = delete;
                Depth &operator=(const Depth &) = delete;
                ~Depth() { --counter; }
            };
            bool sawDead = false;
            // Listeners added during the walk hear from the next change on.
            const std::size_t count = entries.size();
            {
                const Depth running(depth);
                for (std::size_t i = 0; i < count && !closed; ++i) {
                    // The entry stays put even if the vector grows meanwhile:
                    // entries are only removed between walks.
                    Entry *entry = entries[i].get();
                    if (entry->live()) {
                        entry->function(&previous, current);
                    } else {
                        sawDead = true;
                    }
                }
            }
            if (sawDead && depth == 0) {
                purge();
            }
        }

        void purge()
        {
            std::erase_if(entries, [](const std::shared_ptr<Entry> &entry) { return !entry->live(); });
            sizeAfterPurge = entries.size();
        }
    };

    std::shared_ptr<Core> m_core;
};

} // namespace vantrel::state
