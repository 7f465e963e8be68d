#pragma once

#include "async/Clock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace vantrel::async {

// A clock that moves only when a test advances it. Timers fire synchronously inside advance(),
// each at its own due time and in due order, so coroutines waiting on them run to their next wait
// before advance() returns.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime wallStart = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));

    TimePoint now() const override { return m_now; }
    QDateTime currentDateTime() const override;

    // Fires every timer that falls due within the step, including timers that those callbacks
    // schedule; advance(0ms) fires what is due now.
    void advance(Duration step);
    std::size_t pendingTimers() const;
    // Sets the calendar time of now(), as a change of the system's date would: the monotonic
    // time stays and no timer fires.
    void setWallTime(const QDateTime &wall);

protected:
    TimerHandle schedule(Duration delay, bool repeat, std::function<void()> callback) override;

private:
    struct Entry;
    class Control;

    void enqueue(TimePoint due, std::shared_ptr<Entry> entry);

    QDateTime m_wallStart;
    const TimePoint m_start;
    TimePoint m_now;
    std::uint64_t m_sequence = 0;
    bool m_advancing = false;
    std::map<std::pair<TimePoint, std::uint64_t>, std::shared_ptr<Entry>> m_queue;
};

} // namespace vantrel::async
