#include "platform/Timers.h"

#include <QTimer>

namespace vantrel::platform {

namespace {

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(std::chrono::milliseconds delay, std::function<void()> onTimeout)
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(onTimeout));
        m_timer->start(delay);
    }
    QtTimerHandle(const QtTimerHandle &) = delete;
    QtTimerHandle &operator=(const QtTimerHandle &) = delete;
    // A handle may be dropped from inside its own timeout, so the timer goes
    // later, never under its own signal.
    ~QtTimerHandle() override
    {
        m_timer->stop();
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        m_timer->deleteLater();
    }

private:
    QTimer *m_timer;
};

class QtTimers final : public Timers {
public:
    std::unique_ptr<TimerHandle> singleShot(
        std::chrono::milliseconds delay, std::function<void()> onTimeout) override
    {
        return std::make_unique<QtTimerHandle>(delay, std::move(onTimeout));
    }
};

} // namespace

Timers &systemTimers()
{
    static QtTimers timers;
    return timers;
}

} // namespace vantrel::platform
