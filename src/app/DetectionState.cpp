/*
 * Looks up the public IP address and reports progress to listeners. Requests arm a debounce timer
 * that starts checkIp, a coroutine that sets the loading state, awaits the lookup and settles the
 * result through setState. Each check that reaches the lookup takes a new generation number, and a
 * result is used only while its number is the latest.
 */
#include "app/DetectionState.h"

#include "async/UncaughtError.h"

namespace vantrel::app {

DetectionState::DetectionState(async::Clock &clock, ReadAppState appState, Lookup lookup)
    : m_clock(clock)
    , m_appState(std::move(appState))
    , m_lookup(std::move(lookup))
{
}

DetectionState::~DetectionState()
{
    *m_alive = false;
    // The flag falls first, so a check resumed by this cancel already sees the object as gone.
    if (m_cancel) {
        m_cancel->cancel();
    }
}

void DetectionState::startCheck()
{
    m_debounce = m_clock.singleShot(kDebounce, [this] { async::detach(checkIp()); });
}

void DetectionState::tryStartCheck()
{
    if (!m_state.isLoading && !m_state.ipInfo) {
        startCheck();
    }
}

void DetectionState::listen(QObject *context, Listener listener)
{
    m_listeners.emplace_back(context, std::move(listener));
}

void DetectionState::setState(viewstate::NetworkDetectionState next)
{
    if (next == m_state) {
        return;
    }
    m_state = std::move(next);
    std::erase_if(m_listeners, [](const auto &entry) { return entry.first.isNull(); });
    // A copy: a listener may add another.
    const auto listeners = m_listeners;
    for (const auto &[context, listener] : listeners) {
        // An earlier listener in this loop may have destroyed this context.
        if (context != nullptr) {
            listener(m_state);
        }
    }
}

QCoro::Task<void> DetectionState::checkIp()
{
    const model::AppState &app = m_appState();
    if (!app.isInit) {
        co_return;
    }
    const bool running = app.runTime.has_value();
    // An address found while stopped stays valid while the proxy stays stopped.
    if (m_lastRunning == false && !running && m_state.ipInfo) {
        co_return;
    }
    // Otherwise an empty answer from the previous check could end the new loading state.
    m_emptyTimer.cancel();
    setState({true, std::nullopt});
    m_lastRunning = running;
    if (m_cancel) {
        m_cancel->cancel();
    }
    m_cancel.emplace();
    const std::uint64_t generation = ++m_generation;
    const std::shared_ptr<bool> alive = m_alive;
    auto looking = m_lookup(*m_cancel);
    const model::Result<model::IpInfo> result = co_await std::move(looking);
    // A newer check owns the state now; its own loading state stands.
    if (!*alive || generation != m_generation) {
        co_return;
    }
    if (!result.isSuccess()) {
        setState({true, std::nullopt});
        co_return;
    }
    if (!result.data) {
        m_emptyTimer = m_clock.singleShot(kEmptyDelay, [this] { setState({false, std::nullopt}); });
        co_return;
    }
    setState({false, result.data});
}

} // namespace vantrel::app
