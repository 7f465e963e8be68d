/*
 * Keeps timers in a map ordered by due time and then by a rising sequence number, so timers due at
 * the same moment fire in the order they were queued. advance() takes them out one by one, sets
 * the time to each one's due time and runs its callback. A timer's Control and the queue share the
 * Entry; cancelling only marks it inactive, and advance() drops it when it reaches the front.
 */
#include "async/VirtualClock.h"

#include <algorithm>
#include <stdexcept>

namespace vantrel::async {

struct VirtualClock::Entry {
    Duration period;
    bool repeat = false;
    bool active = true;
    std::function<void()> callback;
};

class VirtualClock::Control final : public detail::TimerControl {
public:
    explicit Control(std::shared_ptr<Entry> entry)
        : m_entry(std::move(entry))
    {
    }

    ~Control() override
    {
        m_entry->active = false;
        // Releases the captures now; a firing callback runs from its own copy.
        m_entry->callback = nullptr;
    }

    bool isActive() const override { return m_entry->active; }

private:
    std::shared_ptr<Entry> m_entry;
};

VirtualClock::VirtualClock(QDateTime wallStart)
    : m_wallStart(std::move(wallStart))
    , m_start(TimePoint {} + std::chrono::hours(1))
    , m_now(m_start)
{
}

QDateTime VirtualClock::currentDateTime() const
{
    return m_wallStart.addMSecs(std::chrono::duration_cast<Duration>(m_now - m_start).count());
}

void VirtualClock::setWallTime(const QDateTime &wall)
{
    // Moves the start back by the time elapsed: 12:00 set after ten minutes stores 11:50.
    m_wallStart = wall.addMSecs(-std::chrono::duration_cast<Duration>(m_now - m_start).count());
}

void VirtualClock::advance(Duration step)
{
    if (m_advancing) {
        throw std::logic_error("VirtualClock::advance called from a timer callback");
    }
    m_advancing = true;
    const TimePoint target = m_now + std::max(step, Duration::zero());
    try {
        while (!m_queue.empty()) {
            auto first = m_queue.begin();
            if (!first->second->active) {
                m_queue.erase(first);
                continue;
            }
            if (first->first.first > target) {
                break;
            }
            // Taken out before the callback runs, which may itself schedule or cancel timers.
            auto node = m_queue.extract(first);
            auto entry = std::move(node.mapped());
            m_now = node.key().first;
            std::function<void()> callback;
            if (entry->repeat) {
                callback = entry->callback;
                // Queued again before the callback, so that the callback can cancel the next
                // firing. A period of 100 ms and a step of 250 fire at 100 and 200 and leave 300
                // queued.
                enqueue(m_now + entry->period, entry);
            } else {
                entry->active = false;
                callback = std::move(entry->callback);
            }
            if (callback) {
                callback();
            }
        }
    } catch (...) {
        // The time stays at the failed timer's due time, and later timers remain queued.
        m_advancing = false;
        throw;
    }
    m_now = target;
    m_advancing = false;
}

std::size_t VirtualClock::pendingTimers() const
{
    return static_cast<std::size_t>(
        std::count_if(m_queue.begin(), m_queue.end(), [](const auto &item) { return item.second->active; }));
}

TimerHandle VirtualClock::schedule(Duration delay, bool repeat, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    // A zero period would fire forever within one advance.
    entry->period = std::max(delay, Duration(1));
    entry->repeat = repeat;
    entry->callback = std::move(callback);
    enqueue(m_now + std::max(delay, repeat ? Duration(1) : Duration::zero()), entry);
    return TimerHandle(std::make_unique<Control>(std::move(entry)));
}

void VirtualClock::enqueue(TimePoint due, std::shared_ptr<Entry> entry)
{
    m_queue.emplace(std::make_pair(due, ++m_sequence), std::move(entry));
}

} // namespace vantrel::async
