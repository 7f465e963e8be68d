#pragma once

#include "async/VirtualClock.h"
#include "model/AppState.h"
#include "model/Config.h"
#include "state/StateRoot.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

namespace vantrel::state::testing {

// A state root on virtual time, started the way the client starts it.
struct StateFixture : ::testing::Test {
    async::VirtualClock clock;
    StateRoot root {clock, model::Config {}, model::AppState::initial(model::Brightness::light, 10)};
    RunTimeStates &run = root.runTimeStates();
    ConfigStates &cfg = root.configStates();
    QObject context;

    // Lets the queued notifications of derived values run, and whatever
    // their listeners queue in turn.
    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
        }
    }
};

} // namespace vantrel::state::testing
