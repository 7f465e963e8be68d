#pragma once

#include "async/Clock.h"
#include "async/detail/ContextGuard.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace vantrel::async {

// Runs an action at most once per window and tag. Trailing (the default): the first call of a
// window runs at the window's end. Leading (`fire`): the first call runs at once. Either way the
// calls made while the window is open are dropped and report true.
template <typename Tag> class Throttler final {
public:
    static constexpr Duration defaultDuration {600};

    explicit Throttler(Clock &clock)
        : m_clock(clock)
    {
    }
    // Pinned in place: pending timers point back at it.
    Throttler(const Throttler &) = delete;
    Throttler &operator=(const Throttler &) = delete;

    bool call(Tag tag, std::function<void()> function, Duration duration = defaultDuration, bool fire = false)
    {
        return call(tag, nullptr, std::move(function), duration, fire);
    }

    // The action is dropped when the context object is destroyed before it runs; the window still
    // closes on time.
    bool call(Tag tag, QObject *context, std::function<void()> function, Duration duration = defaultDuration,
        bool fire = false)
    {
        if (m_windows.contains(tag)) {
            return true;
        }
        auto action = detail::boundTo(context, std::move(function));
        const auto id = ++m_lastId;
        if (fire) {
            action();
            m_windows[tag] = Window {m_clock.singleShot(duration, [this, tag, id] { close(tag, id); }), id};
        } else {
            m_windows[tag] = Window {m_clock.singleShot(duration,
                                         [this, tag, id, action = std::move(action)] {
                                             try {
                                                 action();
                                             } catch (...) {
                                                 close(tag, id);
                                                 throw;
                                             }
                                             close(tag, id);
                                         }),
                id};
        }
        return false;
    }

    template <typename... Args> bool operator()(Tag tag, Args &&...args)
    {
        return call(tag, std::forward<Args>(args)...);
    }

    void cancel(Tag tag) { m_windows.erase(tag); }
    bool isPending(Tag tag) const { return m_windows.contains(tag); }

private:
    struct Window {
        TimerHandle timer;
        std::uint64_t id = 0;
    };

    // Only the window that armed this timer: the action may have cancelled it and opened another.
    void close(Tag tag, std::uint64_t id)
    {
        if (auto it = m_windows.find(tag); it != m_windows.end() && it->second.id == id) {
            m_windows.erase(it);
        }
    }

    Clock &m_clock;
    std::uint64_t m_lastId = 0;
    std::map<Tag, Window> m_windows;
};

} // namespace vantrel::async
