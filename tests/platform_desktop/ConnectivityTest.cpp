// Which connection kinds the network interfaces stand for.
#include "platform/desktop/ConnectivityMonitor.h"

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

// The kinds are worked out from plain link records, so the table needs no real interfaces. A
// link's name can outweigh its type: tap3 is reported as Ethernet but gives only vpn.
TEST(ConnectivityKinds, RunningLinksGiveTheirKindsOnceAndTunnelsCountAsVpn)
{
    using Type = QNetworkInterface::InterfaceType;
    using K = ConnectionKind;
    struct Row {
        const char *name;
        QList<NetworkLink> links;
        // Compared as a list, so order and repeats count: two running ethernets must give one
        // entry. With no usable link the result is a single none, not an empty list.
        QList<ConnectionKind> kinds;
    };
    const NetworkLink loopback {QStringLiteral("lo"), Type::Loopback, true};
    const NetworkLink eth {QStringLiteral("eth0"), Type::Ethernet, true};
    const NetworkLink wifi {QStringLiteral("wlan0"), Type::Wifi, true};
    const Row rows[] = {
        {"nothing but loopback", {loopback}, {K::none}},
        {"a link that is down", {loopback, {QStringLiteral("eth0"), Type::Ethernet, false}}, {K::none}},
        {"ethernet and wifi", {wifi, eth, loopback}, {K::wifi, K::ethernet}},
        {"two ethernets are one kind", {eth, {QStringLiteral("eth1"), Type::Ethernet, true}}, {K::ethernet}},
        {"tun by name", {eth, {QStringLiteral("tun0"), Type::Unknown, true}}, {K::ethernet, K::vpn}},
        {"tap by name though virtual ethernet", {{QStringLiteral("tap3"), Type::Ethernet, true}}, {K::vpn}},
        {"wireguard", {{QStringLiteral("wg0"), Type::Unknown, true}}, {K::vpn}},
        {"ppp", {{QStringLiteral("ppp0"), Type::Ppp, true}}, {K::vpn}},
        {"an unknown virtual link", {{QStringLiteral("docker0"), Type::Virtual, true}}, {K::other}},
    };
    for (const Row &row : rows) {
        // Adds the row's name to a failure message, since every row fails at the same line.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(connectionKinds(row.links), row.kinds);
    }
}

} // namespace
} // namespace vantrel::platform
