#pragma once

#include <QHostAddress>
#include <QString>

#include <vector>

namespace vantrel::util {

// One network interface as far as the local-address choice cares.
struct InterfaceAddresses {
    QString name;
    std::vector<QHostAddress> addresses;
};

bool isWifi(const InterfaceAddresses &iface);
bool includesIPv4(const InterfaceAddresses &iface);

// Picks the address to show from the given interfaces: Wi-Fi first, then
// interfaces with IPv4, then the first interface with any address, IPv4
// preferred; "" when none has one.
QString chooseLocalIpAddress(std::vector<InterfaceAddresses> interfaces);

// The machine's interfaces without loopback and link-local addresses, fed to
// chooseLocalIpAddress.
QString getLocalIpAddress();

} // namespace vantrel::util
