#pragma once

#include "async/Clock.h"
#include "async/detail/ContextGuard.h"

#include <functional>
#include <map>
#include <utility>

namespace vantrel::async {

// Runs an action once, a fixed time after the last of a burst of calls with the same tag; each
// call replaces the pending action, so only the last call's action (and the arguments it captured)
// runs. One pending timer per tag.
template <typename Tag> class Debouncer final {
public:
    static constexpr Duration defaultDuration {600};

    explicit Debouncer(Clock &clock)
        : m_clock(clock)
    {
    }
    // Pinned in place: pending timers point back at it.
    Debouncer(const Debouncer &) = delete;
    Debouncer &operator=(const Debouncer &) = delete;

    void call(Tag tag, std::function<void()> function, Duration duration = defaultDuration)
    {
        call(tag, nullptr, std::move(function), duration);
    }

    // The action is dropped when the context object is destroyed before it runs.
    void call(Tag tag, QObject *context, std::function<void()> function, Duration duration = defaultDuration)
    {
        // The clock gets no context: the entry must be cleared even when the action is skipped.
        m_timers[tag] = m_clock.singleShot(
            duration, [this, tag, action = detail::boundTo(context, std::move(function))]() mutable {
                auto run = std::move(action);
                // Cleared before the action runs, so a failing action never blocks its tag and the
                // action may debounce its own tag again.
                m_timers.erase(tag);
                run();
            });
    }

    template <typename... Args> void operator()(Tag tag, Args &&...args)
    {
        call(tag, std::forward<Args>(args)...);
    }

    void cancel(Tag tag) { m_timers.erase(tag); }
    bool isPending(Tag tag) const { return m_timers.contains(tag); }

private:
    Clock &m_clock;
    std::map<Tag, TimerHandle> m_timers;
};

} // namespace vantrel::async
