#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"
#include "model/AppState.h"
#include "state/State.h"

#include <optional>

namespace vantrel::state {

// The loading flag. Once shown, the indicator stays for at least a second
// from the last start so that short operations do not make it flicker.
class Loading final : public State<model::AppState, bool> {
public:
    static constexpr async::Duration kMinimumShown {1000};

    Loading(Store<model::AppState> &store, async::Clock &clock);

    void start();
    void stop();

private:
    async::Clock &m_clock;
    // Monotonic, so that a change of the wall clock cannot stretch or cut
    // the minimum time.
    std::optional<async::TimePoint> m_startTime;
    async::TimerHandle m_stopTimer;
};

} // namespace vantrel::state
