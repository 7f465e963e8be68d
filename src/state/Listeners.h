#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel::state {

namespace detail {
struct ListenerEntryBase {
    virtual ~ListenerEntryBase() = default;
    QPointer<QObject> context;
    bool cancelled = false;
    bool live() const { return !cancelled && !context.isNull(); }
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
            entry->cancelled = true;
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

// Listeners that are always bound to a context object: a listener whose
// context has been destroyed is never called again and is dropped on the
// next pass. Notification works on a snapshot, so listeners may add or
// cancel listeners (or trigger nested notifications) while being called.
template <typename... Args> class Listeners final {
public:
    using Function = std::function<void(const Args &...)>;

    Subscription add(QObject *context, Function function)
    {
        Q_ASSERT_X(context, "Listeners::add", "a listener needs a context object");
        purge();
        auto entry = std::make_shared<Entry>();
        entry->context = context;
        entry->function = std::move(function);
        m_entries.push_back(entry);
        return Subscription(entry);
    }

    void notify(const Args &...args)
    {
        if (m_entries.empty()) {
            return;
        }
        const std::vector<std::shared_ptr<Entry>> snapshot = m_entries;
        for (const auto &entry : snapshot) {
            if (entry->live()) {
                entry->function(args...);
            }
        }
        purge();
    }

    bool empty()
    {
        purge();
        return m_entries.empty();
    }

    std::size_t size()
    {
        purge();
        return m_entries.size();
    }

private:
    struct Entry final : detail::ListenerEntryBase {
        Function function;
    };

    void purge()
    {
        std::erase_if(m_entries, [](const std::shared_ptr<Entry> &entry) { return !entry->live(); });
    }

    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace vantrel::state
