/*
 * Works out which kinds of connection are up from the machine's network interfaces and signals
 * changes. The constructor settles on one of two triggers: the system backend's signals when it
 * reports a known reachability, otherwise a repeating timer that calls poll. Both read the
 * interfaces through currentKinds and keep the latest result in m_last.
 */
#include "platform/desktop/ConnectivityMonitor.h"

#include <QNetworkInformation>

#include <algorithm>
#include <array>

namespace vantrel::platform {

namespace {

bool isTunnelName(const QString &name)
{
    static const std::array<QLatin1String, 4> prefixes {
        QLatin1String("tun"), QLatin1String("tap"), QLatin1String("wg"), QLatin1String("ppp")};
    return std::any_of(prefixes.begin(), prefixes.end(),
        [&name](QLatin1String prefix) { return name.startsWith(prefix, Qt::CaseInsensitive); });
}

ConnectionKind kindOfLink(const NetworkLink &link)
{
    // The name is tested before the type, so a tunnel such as "tap0" that reports itself as
    // Ethernet counts as vpn, not ethernet.
    if (isTunnelName(link.name)) {
        return ConnectionKind::vpn;
    }
    switch (link.type) {
    case QNetworkInterface::Ethernet:
        return ConnectionKind::ethernet;
    case QNetworkInterface::Wifi:
        return ConnectionKind::wifi;
    case QNetworkInterface::Phonet:
    case QNetworkInterface::Ieee802154:
    case QNetworkInterface::SixLoWPAN:
        return ConnectionKind::mobile;
    case QNetworkInterface::Ppp:
        return ConnectionKind::vpn;
    default:
        return ConnectionKind::other;
    }
}

} // namespace

QList<ConnectionKind> connectionKinds(const QList<NetworkLink> &links)
{
    QList<ConnectionKind> kinds;
    for (const NetworkLink &link : links) {
        if (!link.running || link.type == QNetworkInterface::Loopback) {
            continue;
        }
        const ConnectionKind kind = kindOfLink(link);
        if (!kinds.contains(kind)) {
            kinds << kind;
        }
    }
    // No link maps to none, so it appears only by itself, when every link was down or loopback.
    if (kinds.isEmpty()) {
        kinds << ConnectionKind::none;
    }
    // A fixed order lets poll compare lists directly: Wi-Fi listed before Ethernet gives the same
    // result as Ethernet before Wi-Fi.
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

QList<ConnectionKind> ConnectivityMonitor::currentKinds()
{
    QList<NetworkLink> links;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        // Both flags must be set: an interface that is up but not running does not count.
        links << NetworkLink {interface.name(), interface.type(),
            interface.flags().testFlags(QNetworkInterface::IsUp | QNetworkInterface::IsRunning)};
    }
    return connectionKinds(links);
}

ConnectivityMonitor::ConnectivityMonitor(async::Clock &clock, bool useSystem, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_last(currentKinds())
{
    QNetworkInformation *system = nullptr;
    if (useSystem && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        system = QNetworkInformation::instance();
    }
    // A backend whose service is not running never reports; the interfaces are read instead.
    if (system != nullptr && system->reachability() != QNetworkInformation::Reachability::Unknown) {
        auto report = [this] {
            // The backend tells that something changed; the interfaces tell what is up,
            // tunnels included, which the backend does not name.
            m_last = currentKinds();
            emit changed(m_last);
        };
        // The report does not compare with m_last, so listeners may receive the same kinds twice
        // in a row on this path.
        connect(system, &QNetworkInformation::reachabilityChanged, this, report);
        connect(system, &QNetworkInformation::transportMediumChanged, this, report);
        return;
    }
    m_polling = true;
    m_timer = m_clock.every(kPollInterval, this, [this] { poll(); });
}

void ConnectivityMonitor::poll()
{
    QList<ConnectionKind> now = currentKinds();
    // Since m_last was filled at construction, the first tick emits only if something changed
    // after that.
    if (now == m_last) {
        return;
    }
    m_last = std::move(now);
    emit changed(m_last);
}

} // namespace vantrel::platform
