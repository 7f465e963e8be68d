/*
 * Finds the one address of this machine to show. getLocalIpAddress gathers the usable addresses of
 * each interface, and chooseLocalIpAddress ranks the interfaces and takes one; it touches no
 * system state, so the ranking works on any list passed in.
 */
#include "util/NetUtils.h"

#include <QNetworkInterface>

#include <algorithm>

namespace vantrel::util {

bool isWifi(const InterfaceAddresses &iface)
{
    const QString name = iface.name.toLower();
    // The first two match anywhere in the name; en0 and eth0 must be the whole name, so en01 does
    // not count.
    return name.contains(QLatin1String("wlan")) || name.contains(QLatin1String("wi-fi"))
        || name == QLatin1String("en0") || name == QLatin1String("eth0");
}

bool includesIPv4(const InterfaceAddresses &iface)
{
    return std::any_of(iface.addresses.begin(), iface.addresses.end(),
        [](const QHostAddress &a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
}

QString chooseLocalIpAddress(std::vector<InterfaceAddresses> interfaces)
{
    std::stable_sort(
        interfaces.begin(), interfaces.end(), [](const InterfaceAddresses &a, const InterfaceAddresses &b) {
            if (isWifi(a) != isWifi(b)) {
                return isWifi(a);
            }
            // Reached only when both or neither are Wi-Fi, so a Wi-Fi interface with IPv6 alone
            // still outranks a wired one with IPv4. Ties keep the order they came in.
            return includesIPv4(a) && !includesIPv4(b);
        });
    for (auto &iface : interfaces) {
        if (iface.addresses.empty()) {
            continue;
        }
        std::stable_partition(iface.addresses.begin(), iface.addresses.end(),
            [](const QHostAddress &a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
        return iface.addresses.front().toString();
    }
    return QString();
}

QString getLocalIpAddress()
{
    std::vector<InterfaceAddresses> interfaces;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &ni : all) {
        InterfaceAddresses entry {ni.humanReadableName(), {}};
        for (const QNetworkAddressEntry &e : ni.addressEntries()) {
            const QHostAddress ip = e.ip();
            if (ip.isLoopback() || ip.isLinkLocal()) {
                continue;
            }
            entry.addresses.push_back(ip);
        }
        // Pushed even with no address left; chooseLocalIpAddress skips such entries.
        interfaces.push_back(std::move(entry));
    }
    return chooseLocalIpAddress(std::move(interfaces));
}

} // namespace vantrel::util
