#pragma once

#include "async/Clock.h"

namespace vantrel::async {

// Steady time and Qt timers: the clock of the running client.
class SystemClock final : public Clock {
public:
    TimePoint now() const override;
    QDateTime currentDateTime() const override;

protected:
    TimerHandle schedule(Duration delay, bool repeat, std::function<void()> callback) override;
};

} // namespace vantrel::async
