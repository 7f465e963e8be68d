#pragma once

#include "async/Clock.h"
#include "model/AppState.h"
#include "model/Config.h"
#include "state/ConfigStates.h"
#include "state/RunTimeStates.h"
#include "state/Store.h"

namespace vantrel::state {

// The one truth behind every state container: the current configuration
// and the current run-time state, each replaced whole on every change, and
// the containers that are lenses on them. The global state owns one.
// Start-up and "clear preferences" replace the configuration through
// config().replace(), which containers and their observers see at once.
class StateRoot final {
public:
    explicit StateRoot(async::Clock &clock, model::Config config = {}, model::AppState appState = {});
    StateRoot(const StateRoot &) = delete;
    StateRoot &operator=(const StateRoot &) = delete;

    Store<model::Config> &config() { return m_config; }
    Store<model::AppState> &appState() { return m_appState; }
    async::Clock &clock() { return m_clock; }

    ConfigStates &configStates() { return m_configStates; }
    RunTimeStates &runTimeStates() { return m_runTimeStates; }

private:
    async::Clock &m_clock;
    // The stores first: the containers write into them until they are gone.
    Store<model::Config> m_config;
    Store<model::AppState> m_appState;
    ConfigStates m_configStates;
    RunTimeStates m_runTimeStates;
};

} // namespace vantrel::state
