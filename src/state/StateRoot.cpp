/*
 * Takes over the starting configuration and run-time state, then builds the containers on the two
 * finished stores.
 */
#include "state/StateRoot.h"

#include <utility>

namespace vantrel::state {

StateRoot::StateRoot(async::Clock &clock, model::Config config, model::AppState appState)
    : m_clock(clock)
    , m_config(std::move(config))
    , m_appState(std::move(appState))
    , m_configStates(m_config)
    , m_runTimeStates(m_appState, clock)
{
}

} // namespace vantrel::state
