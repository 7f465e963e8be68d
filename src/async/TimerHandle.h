#pragma once

#include <memory>
#include <utility>

namespace vantrel::async {

namespace detail {

// One scheduled timer of a clock; destroying it cancels the timer.
class TimerControl {
public:
    TimerControl() = default;
    TimerControl(const TimerControl &) = delete;
    TimerControl &operator=(const TimerControl &) = delete;
    virtual ~TimerControl() = default;

    virtual bool isActive() const = 0;
};

} // namespace detail

// Owns a scheduled timer: the timer is cancelled when the handle is reset, reassigned or destroyed,
// so a callback can never fire into an owner that is gone. Dropping a handle from inside its own
// callback is safe.
class TimerHandle final {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::unique_ptr<detail::TimerControl> control)
        : m_control(std::move(control))
    {
    }

    void cancel() { m_control.reset(); }
    bool isActive() const { return m_control && m_control->isActive(); }

private:
    std::unique_ptr<detail::TimerControl> m_control;
};

} // namespace vantrel::async
