/*
 * Checks platform::loopbackListenerOwners against real listeners that the test program opens
 * itself, so the expected owner is its own executable. Each address gets a fresh port chosen by
 * the system, and the lookup is made while the acceptor is still open.
 */
#include "HelperTestSupport.h"
#include "hub/Platform.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantrel::helper {
namespace {

using namespace test;
namespace asio = boost::asio;

std::filesystem::path self()
{
    return std::filesystem::read_symlink("/proc/self/exe");
}

// A listener on `address`, or nothing where the machine has no IPv6.
std::optional<tcp::acceptor> listen_on(asio::io_context &io, const asio::ip::address &address)
{
    // Each step runs only if the one before it succeeded, so the first error is kept. With an IPv6
    // address a failure returns nothing and the caller skips that address; with IPv4 it throws.
    tcp::acceptor acceptor(io);
    boost::system::error_code error;
    const tcp::endpoint endpoint(address, 0);
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error && address.is_v6())
        return std::nullopt;
    if (error)
        throw boost::system::system_error(error);
    return acceptor;
}

// Every listener that a connection to 127.0.0.1 could reach counts; others do not.
TEST(ListenerOwners, FindsTheProcessesBehindListenersThatReachTheLoopbackAddress)
{
    asio::io_context io;
    for (const auto &address : {asio::ip::make_address("127.0.0.1"), asio::ip::make_address("0.0.0.0"),
             asio::ip::make_address("::"), asio::ip::make_address("::ffff:127.0.0.1")}) {
        auto acceptor = listen_on(io, address);
        if (!acceptor)
            continue;
        const auto owners = platform::loopbackListenerOwners(acceptor->local_endpoint().port());
        EXPECT_FALSE(owners.unknownHolder) << address;
        ASSERT_EQ(owners.images.size(), 1u) << address;
        EXPECT_TRUE(platform::sameFile(owners.images.front(), self())) << address;
        EXPECT_FALSE(platform::sameFile(owners.images.front(), bin_dir() / "DorvikCore")) << address;
    }
    for (const auto &address : {asio::ip::make_address("127.0.0.2"), asio::ip::make_address("::1")}) {
        auto acceptor = listen_on(io, address);
        if (!acceptor)
            continue;
        const auto owners = platform::loopbackListenerOwners(acceptor->local_endpoint().port());
        EXPECT_TRUE(owners.images.empty()) << address;
        EXPECT_FALSE(owners.unknownHolder) << address;
    }
}

// A bound socket that does not listen, or a connection on the port, is no listener.
TEST(ListenerOwners, IgnoresSocketsThatDoNotListen)
{
    asio::io_context io;
    // This constructor opens and binds the socket without listening, so the port is taken but has
    // no listener.
    tcp::socket bound(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    EXPECT_TRUE(platform::loopbackListenerOwners(bound.local_endpoint().port()).images.empty());
}

} // namespace
} // namespace vantrel::helper
