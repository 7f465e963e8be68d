#pragma once

#include "async/Clock.h"

#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QString>

namespace vantrel::platform {

// The kinds of network connection that are up.
enum class ConnectionKind { none, wifi, ethernet, mobile, bluetooth, vpn, other };

// One network interface as the connection kinds are read from it.
struct NetworkLink {
    QString name;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    bool running = false;
};

// The kinds of the running links, each once, in the order of the enumeration;
// `none` alone when no link but loopback runs. Tunnels (tun, tap, wg, ppp)
// count as VPN whatever type the system gives them.
QList<ConnectionKind> connectionKinds(const QList<NetworkLink> &links);

// Tells when the system's network connections change. It asks the system's
// network information when a backend reports there; otherwise it reads the
// interfaces every 2 s and tells when their kinds differ.
class ConnectivityMonitor final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectivityMonitor)

public:
    static constexpr async::Duration kPollInterval {2000};

    // `useSystem` false always polls.
    explicit ConnectivityMonitor(async::Clock &clock, bool useSystem = true, QObject *parent = nullptr);

    // The kinds as they are now.
    static QList<ConnectionKind> currentKinds();
    bool polling() const { return m_polling; }

signals:
    void changed(const QList<platform::ConnectionKind> &kinds);

private:
    void poll();

    async::Clock &m_clock;
    async::TimerHandle m_timer;
    QList<ConnectionKind> m_last;
    bool m_polling = false;
};

} // namespace vantrel::platform
