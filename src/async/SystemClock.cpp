#include "async/SystemClock.h"

#include <QTimer>

#include <algorithm>
#include <memory>

namespace vantrel::async {

namespace {

class QtTimerControl final : public detail::TimerControl {
public:
    explicit QtTimerControl(std::unique_ptr<QTimer> timer)
        : m_timer(std::move(timer))
    {
    }

    ~QtTimerControl() override
    {
        m_timer->stop();
        // The handle may be dropped from inside the timer's own timeout signal.
        m_timer.release()->deleteLater();
    }

    bool isActive() const override { return m_timer->isActive(); }

private:
    std::unique_ptr<QTimer> m_timer;
};

} // namespace

TimePoint SystemClock::now() const
{
    return std::chrono::steady_clock::now();
}

QDateTime SystemClock::currentDateTime() const
{
    return QDateTime::currentDateTime();
}

TimerHandle SystemClock::schedule(Duration delay, bool repeat, std::function<void()> callback)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(!repeat);
    // Coarse timers may be 5 % late, which would blur the short debounce windows.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(std::max(delay, Duration::zero()));
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(callback));
    timer->start();
    return TimerHandle(std::make_unique<QtTimerControl>(std::move(timer)));
}

} // namespace vantrel::async
