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
            // A later start cancels this timer and a later stop replaces it,
            // so the timer that fires always belongs to the last start.
            m_stopTimer = m_clock.singleShot(kMinimumShown - elapsed, [this] { set(false); });
            return;
        }
    }
    set(false);
}

} // namespace vantrel::state
