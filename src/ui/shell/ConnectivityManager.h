#pragma once

#include "platform/desktop/ConnectivityMonitor.h"

#include <QObject>

#include <functional>

namespace vantrel::app {
class AppController;
}

namespace vantrel::ui::shell {

// Hands every change of the network connections to its callback.
class ConnectivityManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectivityManager)

public:
    using Callback = std::function<void(const QList<platform::ConnectionKind> &)>;

    ConnectivityManager(
        platform::ConnectivityMonitor &monitor, Callback onConnectivityChanged, QObject *parent);

    // The client's reaction: the core drops its connections unless the change
    // is a VPN coming or going (the VPN may be the core's own TUN, and its
    // connections are still good); the local address and the public-IP
    // check are refreshed either way.
    static Callback controllerCallback(app::AppController &controller);

private:
    Callback m_onConnectivityChanged;
};

} // namespace vantrel::ui::shell
