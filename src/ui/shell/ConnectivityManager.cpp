/*
 * Turns the monitor's change signal into one call of a stored callback, and builds the callback
 * that drives the controller.
 */
#include "ui/shell/ConnectivityManager.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"

namespace vantrel::ui::shell {

ConnectivityManager::ConnectivityManager(
    platform::ConnectivityMonitor &monitor, Callback onConnectivityChanged, QObject *parent)
    : QObject(parent)
    , m_onConnectivityChanged(std::move(onConnectivityChanged))
{
    setObjectName(QStringLiteral("connectivityManager"));
    // With `this` as context the connection ends with this object, so the lambda cannot run on a
    // destroyed one.
    connect(&monitor, &platform::ConnectivityMonitor::changed, this,
        [this](const QList<platform::ConnectionKind> &kinds) {
            if (m_onConnectivityChanged) {
                m_onConnectivityChanged(kinds);
            }
        });
}

ConnectivityManager::Callback ConnectivityManager::controllerCallback(app::AppController &controller)
{
    // Holds the controller by reference, so it must outlive the callback.
    return [&controller](const QList<platform::ConnectionKind> &kinds) {
        if (!kinds.contains(platform::ConnectionKind::vpn)) {
            controller.handleConnectivityChanged();
        }
        // Not awaited: the debounced check is requested even while this update is still running.
        async::detach(controller.updateLocalIp());
        controller.addCheckIpNumDebounce();
    };
}

} // namespace vantrel::ui::shell
