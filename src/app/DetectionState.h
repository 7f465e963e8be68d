#pragma once

#include "async/CancellationToken.h"
#include "async/Clock.h"
#include "async/TimerHandle.h"
#include "model/AppState.h"
#include "model/CommonRecords.h"
#include "viewstate/ScreenStates.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <cstdint>
#include <memory>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel::app {

// The public-IP check behind the dashboard's network-detection card: at most
// one lookup in flight, requests within 1.2 s collapsed into one, and an
// address found while the proxy was stopped kept until the proxy runs.
class DetectionState final {
public:
    using Lookup = std::function<QCoro::Task<model::Result<model::IpInfo>>(async::CancellationSource)>;
    using ReadAppState = std::function<const model::AppState &()>;
    using Listener = std::function<void(const viewstate::NetworkDetectionState &)>;

    static constexpr async::Duration kDebounce {1200};
    // An empty answer is shown only after this long, so a quick retry does
    // not flash "no address" first.
    static constexpr async::Duration kEmptyDelay {300};

    DetectionState(async::Clock &clock, ReadAppState appState, Lookup lookup);
    DetectionState(const DetectionState &) = delete;
    DetectionState &operator=(const DetectionState &) = delete;
    ~DetectionState();

    // Asks for a check after the debounce; a new call restarts the delay.
    void startCheck();
    // Asks for a check only when nothing is loading and no address is known.
    void tryStartCheck();

    const viewstate::NetworkDetectionState &state() const { return m_state; }
    bool checkPending() const { return m_debounce.isActive(); }
    // Calls `listener` after every change of the state while `context` lives.
    void listen(QObject *context, Listener listener);

private:
    QCoro::Task<void> checkIp();
    void setState(viewstate::NetworkDetectionState next);

    async::Clock &m_clock;
    ReadAppState m_appState;
    Lookup m_lookup;
    std::optional<bool> m_lastRunning;
    async::TimerHandle m_debounce;
    async::TimerHandle m_emptyTimer;
    std::optional<async::CancellationSource> m_cancel;
    // The lookup cancels its own source once it has an answer, so a
    // superseded check is told by this instead.
    std::uint64_t m_generation = 0;
    viewstate::NetworkDetectionState m_state {true, std::nullopt};
    std::vector<std::pair<QPointer<QObject>, Listener>> m_listeners;
    // Set on destruction, so a lookup still in flight touches nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantrel::app
