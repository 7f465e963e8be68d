#include "async/SystemClock.h"

#include <QTimer>

#include <algorithm>
#include <memory>

namespace vantrel::async {

namespace {

class QtTimerControl final : public detail::TimerControl {
public:
    QtTimerControl(std::unique_ptr<QTimer> timer, std::shared_ptr<bool> firing)
        : m_timer(std::move(timer))
        , m_firing(std::move(firing))
    {
    }

    ~QtTimerControl() override
    {
        m_timer->stop();
        // A handle dropped from inside the timer's own timeout must leave the timer to the
        // event loop. Any other time it goes at once: a deferred delete wakes the event loop
        // through a system call, and every answered core request drops one timer.
        if (*m_firing) {
            m_timer.release()->deleteLater();
        }
    }

    bool isActive() const override { return m_timer->isActive(); }

private:
    std::unique_ptr<QTimer> m_timer;
    std::shared_ptr<bool> m_firing;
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
    auto firing = std::make_shared<bool>(false);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [firing, callback = std::move(callback)] {
        *firing = true;
        callback();
        *firing = false;
    });
    timer->start();
    return TimerHandle(std::make_unique<QtTimerControl>(std::move(timer), std::move(firing)));
}

} // namespace vantrel::async
