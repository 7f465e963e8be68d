#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace vantrel::platform {

// A one-shot timer that is cancelled when its handle is destroyed.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
};

// The source of the platform services' timers. Production uses the event
// loop's timers; tests hand in a virtual clock so that 2 s and 100 ms delays
// run without waiting.
class Timers {
public:
    virtual ~Timers() = default;
    virtual std::unique_ptr<TimerHandle> singleShot(
        std::chrono::milliseconds delay, std::function<void()> onTimeout)
        = 0;
};

Timers &systemTimers();

} // namespace vantrel::platform
