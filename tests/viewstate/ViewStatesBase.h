#pragma once

// What the tests of derived view-states share: the real state containers,
// the configuration and group values over them, and ways to count what
// their listeners hear.
#include "async/VirtualClock.h"
#include "state/Listeners.h"
#include "state/StateRoot.h"
#include "viewstate/ConfigViewStates.h"
#include "viewstate/PanelUser.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace vantrel::viewstate {

class FakePanelUser final : public PanelUser {
public:
    bool isLoggedIn() const override { return m_loggedIn; }
    state::Subscription listen(QObject *context, state::Listener<bool> function) override
    {
        return m_listeners.add(context, std::move(function));
    }
    void setLoggedIn(bool loggedIn)
    {
        const bool before = std::exchange(m_loggedIn, loggedIn);
        m_listeners.notify(before, loggedIn);
    }

private:
    bool m_loggedIn = false;
    state::Listeners<bool> m_listeners;
};

struct ViewStatesBase : ::testing::Test {
    async::VirtualClock clock;
    state::StateRoot root {clock, model::Config {}, model::AppState::initial(model::Brightness::light, 10)};
    state::ConfigStates &cfg = root.configStates();
    state::RunTimeStates &run = root.runTimeStates();
    FakePanelUser user;
    ConfigViewStates config {root};
    ProxyGroupViewStates groups {config, user};
    QObject context;

    // Lets the queued notifications of derived values run, and whatever
    // their listeners queue in turn.
    static void settle()
    {
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // Counts notifications of a derived value.
    template <typename T> std::shared_ptr<int> count(const DerivedHandle<T> &handle)
    {
        auto calls = std::make_shared<int>(0);
        handle->listen(&context, [calls](const T *, const T &) { ++*calls; });
        return calls;
    }
};

} // namespace vantrel::viewstate
