#pragma once

#include "async/Clock.h"
#include "async/Lifetime.h"
#include "async/TimerHandle.h"
#include "platform/CommonPrint.h"
#include "state/Listeners.h"
#include "viewstate/ConfigViewStates.h"

#include <QObject>

#include <QCoroTask>

namespace vantrel::platform::system {
class ProxyChannel;
class SystemProxyController;
} // namespace vantrel::platform::system

namespace vantrel::app {

// Keeps the system proxy in step with the proxy state: pointed at the core's
// mixed port with the user's bypass list while the proxy runs with the
// system-proxy setting on, cleared otherwise. While it should be set, another
// program's change of it is noticed within one watch period and undone.
class SystemProxyFollower final : public QObject {
public:
    static constexpr async::Duration kWatchPeriod {3000};

    // `controller` and `channel` absent: this system has no proxy setting, so
    // nothing is set, cleared or watched. Both must outlive the follower.
    SystemProxyFollower(viewstate::DerivedHandle<viewstate::ProxyState> proxyState,
        platform::system::SystemProxyController *controller, platform::system::ProxyChannel *channel,
        async::Clock &clock, const platform::CommonPrint &print, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(SystemProxyFollower)
    ~SystemProxyFollower() override;

    bool isWatching() const { return m_watcher.isActive(); }

private:
    // Runs a step on its own; a failure is logged and the next change or tick goes on as usual.
    void runTask(QCoro::Task<void> task);
    QCoro::Task<void> handleChange(std::optional<viewstate::ProxyState> previous, viewstate::ProxyState next);
    QCoro::Task<void> apply(viewstate::ProxyState state);
    void syncWatcher(const viewstate::ProxyState &state);
    QCoro::Task<void> checkApplied(viewstate::ProxyState checked);
    bool shouldWatch(const viewstate::ProxyState &state) const;
    viewstate::ProxyState current() const { return m_proxyState->value(); }

    viewstate::DerivedHandle<viewstate::ProxyState> m_proxyState;
    platform::system::SystemProxyController *m_controller;
    platform::system::ProxyChannel *m_channel;
    async::Clock &m_clock;
    const platform::CommonPrint &m_print;
    state::ScopedSubscription m_subscription;
    async::TimerHandle m_watcher;
    // An override was logged and has not been seen repaired since: one warning per override.
    bool m_overrideReported = false;
    // One re-apply at a time, however many overlapping checks find the setting gone.
    bool m_reapplying = false;
    // Last: it ends first, so a setting applied after the follower went leaves it alone.
    async::Lifetime m_lifetime;
};

} // namespace vantrel::app
