#include "hub/Hub.h"
#include "HelperTestSupport.h"
#include "hub/Runtime.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantrel::helper {
namespace {

using namespace test;

constexpr const char *DIGEST = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The hub served in this process on a port of the system's choosing.
class Hub : public testing::Test {
protected:
    unsigned short serve(std::chrono::milliseconds requestLimit)
    {
        HubConfig config {DIGEST, bin_dir() / "DorvikCore", bin_dir() / "VantrelClient"};
        config.port = 0;
        config.requestLimit = requestLimit;
        return runHub(m_runtime.io(), config);
    }

    Runtime m_runtime;
};

TEST_F(Hub, AKeptAliveConnectionServesRequestAfterRequest)
{
    const unsigned short port = serve(5s);
    Connection connection(port);
    for (const char *target : {"/ping", "/logs", "/ping", "/nothing", "/ping"}) {
        const Reply reply = connection.request("GET", target);
        EXPECT_EQ(reply.status, std::string_view(target) == "/nothing" ? 404u : 200u) << target;
        if (std::string_view(target) == "/ping") {
            EXPECT_EQ(reply.body, DIGEST);
        }
    }
}

// Silent callers, callers that stop half-way and kept-alive connections with nothing more
// to say all hold a connection; each is closed once the request limit has passed.
TEST_F(Hub, ConnectionsWithoutAWholeRequestCloseAtTheLimit)
{
    const unsigned short port = serve(300ms);
    Connection silent(port);
    Connection halfHeader(port);
    halfHeader.send_raw("GET /ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n");
    Connection halfBody(port);
    halfBody.send_raw("POST /start HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nContent-Length: 100\r\n\r\n{\"path\":");
    Connection keptAlive(port);
    EXPECT_EQ(keptAlive.request("GET", "/ping").body, DIGEST);
    for (auto *connection : {&silent, &halfHeader, &halfBody, &keptAlive})
        EXPECT_TRUE(connection->closed_within(5s));
}

// Connections beyond the limit make room by closing the one that has waited longest, so
// a full house of idle callers cannot keep /ping from answering.
TEST_F(Hub, SixtyFourIdleConnectionsDoNotStopPingFromAnswering)
{
    const unsigned short port = serve(60s);
    std::vector<std::unique_ptr<Connection>> idle;
    for (int i = 0; i < 64; ++i)
        idle.push_back(std::make_unique<Connection>(port));
    EXPECT_EQ(send_request("GET", "/ping", {}, {}, port).body, DIGEST);
    EXPECT_TRUE(idle.front()->closed_within(5s)) << "the longest waiting connection made room";
    // The house is full again, and the next longest waiting makes room next.
    idle.push_back(std::make_unique<Connection>(port));
    EXPECT_EQ(send_request("GET", "/ping", {}, {}, port).body, DIGEST);
    EXPECT_TRUE(idle[1]->closed_within(5s));
    EXPECT_FALSE(idle.back()->closed_within(100ms));
}

} // namespace
} // namespace vantrel::helper
