#include "state/Loading.h"

#include <chrono>

namespace vantrel::state {

Loading::Loading(Store<model::AppState> &store, async::Clock &clock)
    : State(store, fieldLens(&model::AppState::loading))
    , m_clock(clock)
{
}

void Loading::start()
{
    m_stopTimer.cancel();
    m_startTime = m_clock.now();
    set(true);
}

void Loading::stop()
{
    if (m_startTime) {
        const auto elapsed = std::chrono::duration_cast<async::Duration>(m_clock.now() - *m_startTime);
        if (elapsed < kMinimumShown) {
            // Only this start may end the indicator: a later start keeps it on
            // until its own stop.
            const async::TimePoint armedFor = *m_startTime;
            m_stopTimer = m_clock.singleShot(kMinimumShown - elapsed, [this, armedFor] {
                if (m_startTime == armedFor) {
                    set(false);
                }
            });
            return;
        }
    }
    set(false);
}

} // namespace vantrel::state
