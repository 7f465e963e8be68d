/*
 * Checks when PanelApi repeats a timed-out request through its fallback proxy, and that doing so
 * leaves the instance's own route alone. Requests travel over real loopback sockets to a recording
 * server, while the timeouts run on a virtual clock. The tests therefore alternate between waiting
 * on the event loop for traffic and advancing the clock by hand. FallbackCore supplies the proxy
 * and counts the connections through it, which tells a proxied request from a direct one.
 */
#include "panel/api/PanelApi.h"
#include "panel/api/PanelTestServers.h"
#include "panel/records/PanelErrors.h"

#include "async/AsyncTestSupport.h"
#include "async/VirtualClock.h"
#include "standin_core/CoreProcess.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace vantrel::panel {
namespace {

using async::testing::resultOf;
using test::RecordedRequest;
using test::RecordingServer;

// The stand-in core with its mixed port open, every connection going out
// direct: the loopback SOCKS5 server that the fallback route provides.
class FallbackCore {
public:
    // A port is taken only when setup returns the empty text and the listener reports true. Google
    // Test's ASSERT macros cannot be used in a constructor, so each test checks port() itself
    // before relying on the proxy.
    FallbackCore()
    {
        m_core.init();
        m_port = standin::test::openOnSomePort([&](std::uint16_t port) {
            return m_core.setup(
                       "mixed-port: " + std::to_string(port) + "\nproxies: []\nrules:\n  - MATCH,DIRECT\n")
                == ""
                && m_core.data("startListener") == true;
        });
    }
    QString url() const { return u"socks5://127.0.0.1:%1"_s.arg(m_port); }
    std::uint16_t port() const { return m_port; }
    // Connections the core has open to a destination port.
    int connectionsTo(quint16 port)
    {
        // The core returns the connection list as JSON text inside a JSON value, hence the second
        // parse. Ports in it are strings, so the number is converted before comparing.
        const auto list
            = standin::test::Json::parse(m_core.data("getConnections").get<std::string>())["connections"];
        int count = 0;
        for (const auto &item : list) {
            count += item["metadata"]["destinationPort"] == std::to_string(port);
        }
        return count;
    }

private:
    standin::test::CoreProcess m_core;
    std::uint16_t m_port = 0;
};

class PanelApiRetry : public ::testing::Test {
protected:
    // Waits on the real event loop for what the network does.
    static bool until(const std::function<bool()> &done) { return QTest::qWaitFor(done, 10000); }

    // Flattens the outcome to one comparable string: "ok", or the status and message. A failure
    // without an HTTP status, such as a timeout, shows as 0. Other exception types pass through
    // and fail the test.
    static QString failureOf(QCoro::Task<Json> &task)
    {
        try {
            resultOf(task);
            return u"ok"_s;
        } catch (const ApiException &error) {
            return QString::number(error.statusCode().value_or(0)) + u' ' + error.message();
        }
    }

    // Fixture members outlive the PanelApi objects local to a test, which are constructed with
    // this clock.
    async::VirtualClock clock;
    FallbackCore core;
};

// The first request stalls until its receive limit; the copy goes through the
// core with 6 s limits and is not retried again. A request made meanwhile
// keeps the instance's own direct route.
TEST_F(PanelApiRetry, TimeoutIsRetriedOnceThroughTheFallbackWithShortLimits)
{
    ASSERT_NE(core.port(), 0);
    // An empty reply leaves the request hanging. Only the notice endpoint is answered, so user
    // info stalls on both attempts.
    RecordingServer server([](const RecordedRequest &request) {
        return request.target.endsWith("/user/notice/fetch") ? RecordingServer::answer(200, R"({"data":[]})")
                                                             : QByteArray();
    });
    PanelApi api(clock, server.url(), PanelType::xboard, u"ua"_s);
    // The blanks around the address are deliberate: the fallback must still be usable with them.
    api.setFallbackProxyUrl(u"  "_s + core.url() + u" "_s);

    auto info = api.getUserInfo();
    // The request must have reached the server before the clock moves, so that the stall is on the
    // receiving side.
    ASSERT_TRUE(until([&] { return server.requests.size() == 1; }));
    // Stops one millisecond short to show that the limit is 15 seconds and not less; the next step
    // crosses it.
    clock.advance(15s - 1ms);
    EXPECT_FALSE(info.isReady());
    clock.advance(1ms);
    ASSERT_TRUE(until([&] { return server.requests.size() == 2; }));
    EXPECT_EQ(core.connectionsTo(server.port()), 1) << "the copy goes through the fallback";

    auto notices = api.getNotice();
    ASSERT_TRUE(until([&] { return notices.isReady(); }));
    EXPECT_TRUE(resultOf(notices).isEmpty());
    EXPECT_EQ(core.connectionsTo(server.port()), 1) << "no other request strays onto the fallback";

    // Virtual time stood still while the copy and the notice request were handled, so the full 6
    // seconds are still to run. The call fails at 21 seconds in total.
    clock.advance(6s - 1ms);
    EXPECT_FALSE(info.isReady());
    clock.advance(1ms);
    ASSERT_TRUE(until([&] { return info.isReady(); }));
    EXPECT_EQ(failureOf(info), u"0 请求超时，请检查网络连接");
    // The original, the copy and the notice request. A fourth would mean the copy had been retried
    // too.
    EXPECT_EQ(server.requests.size(), 3);
    EXPECT_EQ(server.requests[1].headers.at("user-agent"), "ua");
    // The fallback was used for one request only and never became the instance's route.
    EXPECT_EQ(api.proxyUrl(), std::nullopt);
}

TEST_F(PanelApiRetry, TheRetriedAnswerIsTheResultAndARouteChangeMeanwhileStands)
{
    ASSERT_NE(core.port(), 0);
    // The first request is left hanging and the second is answered. The counter is declared before
    // the server because the handler refers to it.
    int seen = 0;
    RecordingServer server([&](const RecordedRequest &) {
        return ++seen == 1 ? QByteArray() : RecordingServer::answer(200, R"({"data":{"id":7}})");
    });
    PanelApi api(clock, server.url(), PanelType::v2board, u"ua"_s);
    api.setFallbackProxyUrl(core.url());

    auto info = api.getUserInfo();
    ASSERT_TRUE(until([&] { return server.requests.size() == 1; }));
    clock.advance(15s);
    // The account state routes the instance elsewhere while the copy is out.
    const QString elsewhere = u"socks5://127.0.0.1:9"_s;
    api.setProxyUrl(elsewhere);
    ASSERT_TRUE(until([&] { return info.isReady(); })) << server.requests.size();
    EXPECT_EQ(resultOf(info), (Json {{"id", 7}}));
    // Putting the earlier route back once the copy finishes would overwrite the one set in the
    // meantime.
    EXPECT_EQ(api.proxyUrl(), elsewhere);
}

TEST_F(PanelApiRetry, NoRetryForAnswersOrWhenAlreadyOnTheFallback)
{
    ASSERT_NE(core.port(), 0);
    RecordingServer failing([](const RecordedRequest &) { return RecordingServer::answer(500, "{}"); });
    PanelApi api(clock, failing.url(), PanelType::xboard, u"ua"_s);
    api.setFallbackProxyUrl(core.url());
    auto info = api.getUserInfo();
    // No clock step is needed: an error status is an answer, so the call ends at once and nothing
    // is sent again.
    ASSERT_TRUE(until([&] { return info.isReady(); }));
    EXPECT_EQ(failureOf(info), u"500 请求失败: 500");
    EXPECT_EQ(failing.requests.size(), 1);

    RecordingServer stalled([](const RecordedRequest &) { return QByteArray(); });
    PanelApi routed(clock, stalled.url(), PanelType::xboard, u"ua"_s);
    // With the route already equal to the fallback, a copy would take the same path, so the first
    // timeout is final.
    routed.setProxyUrl(core.url());
    routed.setFallbackProxyUrl(core.url());
    auto again = routed.getUserInfo();
    ASSERT_TRUE(until([&] { return stalled.requests.size() == 1; }));
    clock.advance(15s);
    ASSERT_TRUE(until([&] { return again.isReady(); }));
    EXPECT_EQ(failureOf(again), u"0 请求超时，请检查网络连接");
    // The call became ready after 15 seconds alone, with no second request and no further 6-second
    // wait.
    EXPECT_EQ(stalled.requests.size(), 1);
}

} // namespace
} // namespace vantrel::panel
