#pragma once

#include "model/AppState.h"
#include "model/CommonRecords.h"
#include "model/Config.h"
#include "model/CoreLinkRecords.h"
#include "state/Store.h"
#include "viewstate/CoreDelayClient.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel::viewstate {

using WarningSink = std::function<void(const QString &text)>;

// A measurement that never fails: a failed core call is logged as a warning
// and becomes a delay of -1 for that name and URL.
QCoro::Task<model::Delay> getDelaySafely(
    CoreDelayClient &core, QString proxyName, QString url, WarningSink warn);

// Measures the delay of one proxy card's proxy: the proxy itself, or for a
// group the proxy its chain of choices really leads to. Lives as long as the
// controller that owns it, which outlives every test it starts.
class ProxyDelayTester final {
public:
    ProxyDelayTester(DelayTestController &controller, CoreDelayClient &core,
        state::Store<model::AppState> &appState, state::Store<model::Config> &config, WarningSink warn);
    ProxyDelayTester(const ProxyDelayTester &) = delete;
    ProxyDelayTester &operator=(const ProxyDelayTester &) = delete;

    // Reports 0 while the test runs, then the result (-1 on failure), both
    // under the delay generation current at the start, so that a clearing
    // of the delays in between drops them. Reports nothing for a proxy whose
    // real name is empty.
    QCoro::Task<void> proxyDelayTest(model::Proxy proxy, std::optional<QString> testUrl);

private:
    DelayTestController &m_controller;
    CoreDelayClient &m_core;
    state::Store<model::AppState> &m_appState;
    state::Store<model::Config> &m_config;
    WarningSink m_warn;
};

} // namespace vantrel::viewstate
