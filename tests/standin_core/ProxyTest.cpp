// The listeners: real traffic from curl through the stand-in to a loopback
// page server, and what the link reports about it.
#include "CoreProcess.h"
#include "Curl.h"
#include "PageServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantrel::standin::test;

namespace {

// Requests to the name localhost go through the group Proxy and all others go out directly. The
// reported chain therefore tells which rule was applied.
std::string profileOn(std::uint16_t mixedPort)
{
    return "mixed-port: " + std::to_string(mixedPort) + R"(
log-level: info
proxies:
  - {name: HK, type: ss, server: 127.0.0.1, port: 8388, cipher: aes-128-gcm, password: x}
proxy-groups:
  - {name: Proxy, type: select, proxies: [HK, DIRECT]}
rules:
  - DOMAIN,localhost,Proxy
  - MATCH,DIRECT
)";
}

// Loads profileOn(port) and starts its listeners on a port that was free.
std::uint16_t listenOnSomePort(CoreProcess &core, const Json &selected = Json::object())
{
    // A candidate counts only when both steps succeed. The port can be taken between them, and
    // then startListener answers false and the next candidate loads the profile afresh.
    return openOnSomePort([&](std::uint16_t port) {
        return core.setup(profileOn(port), selected) == "" && core.data("startListener") == true;
    });
}

// The data is a JSON text, so it is parsed before its list is taken out.
Json connections(CoreProcess &core)
{
    return Json::parse(core.data("getConnections").get<std::string>())["connections"];
}

// Asks until the connection list satisfies `done`, for at most ten seconds.
template <typename Done> Json pollConnections(CoreProcess &core, Done done)
{
    // There is no sleep between the rounds; waiting for each answer sets the pace. When time runs
    // out the last list is returned as it is, so callers have to check the result again.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    Json list = connections(core);
    while (!done(list) && std::chrono::steady_clock::now() < deadline)
        list = connections(core);
    return list;
}

// A core listening on the mixed port of profileOn, and a page server to fetch from.
class StandinCoreProxy : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests can rely on a
    // listening core. Proxy is set to HK explicitly.
    void SetUp() override
    {
        core.init();
        mixed = listenOnSomePort(core, {{"Proxy", "HK"}});
        ASSERT_NE(mixed, 0) << core.stderrText();
    }
    std::string page(const std::string &path = "/") const
    {
        return "http://localhost:" + std::to_string(pages.port()) + path;
    }
    std::string proxy() const { return "127.0.0.1:" + std::to_string(mixed); }

    // Members are destroyed in reverse order, so the core goes away while the page server is still
    // there.
    PageServer pages;
    CoreProcess core;
    std::uint16_t mixed = 0;
};

// Fetches the same page once as an HTTP proxy client and once over SOCKS5, on one port. Both must
// give the same result and the same report, and the traffic figures afterwards cover the two
// fetches together.
TEST_F(StandinCoreProxy, CurlFetchesThroughTheMixedPortAsHttpAndSocks5)
{
    // Asked for before the first fetch, so that the log lines about the connections are sent as
    // events.
    core.call("startLog");
    for (const auto &args : {std::vector<std::string> {"--proxy", "http://" + proxy(), page("/page")},
             std::vector<std::string> {"--socks5-hostname", proxy(), page("/page")}}) {
        const CurlRun run = runCurl(args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_EQ(run.output, PageServer::kPage) << args[0];
        const Json opened = core.waitEvent("request");
        ASSERT_TRUE(opened.is_object()) << args[0];
        EXPECT_EQ(opened["metadata"]["host"], "localhost");
        // The port is reported as a text, not as a number.
        EXPECT_EQ(opened["metadata"]["destinationPort"], std::to_string(pages.port()));
        EXPECT_EQ(opened["chains"], (Json {"HK", "Proxy"}));
        EXPECT_EQ(opened["rule"], "DOMAIN");
        EXPECT_EQ(opened["rulePayload"], "localhost");
    }
    // Other log lines may come first; the filter passes over them until one names the destination.
    const Json logged = core.waitEvent("log", [](const Json &line) {
        return line["Payload"].get<std::string>().find("localhost:") != std::string::npos;
    });
    EXPECT_EQ(logged["LogLevel"], "info");

    const Json total = Json::parse(core.data("getTotalTraffic", false).get<std::string>());
    EXPECT_GT(total["up"], 0);
    // kPage has 31 characters, so two fetches bring more than 62 bytes once the response heads are
    // counted.
    EXPECT_GT(total["down"], 2 * std::string(PageServer::kPage).size());
    // Reading a sample also starts the next one, so the second request finds nothing new.
    const Json sample = Json::parse(core.data("getTraffic", true).get<std::string>());
    EXPECT_GT(sample["down"], 0) << "traffic through a proxy chain counts as proxied";
    EXPECT_EQ(Json::parse(core.data("getTraffic", true).get<std::string>())["down"], 0)
        << "a sample covers only what moved since the previous one";
    EXPECT_TRUE(pollConnections(core, [](const Json &list) { return list.empty(); }).empty())
        << "finished connections leave the list";
}

// Uses the path /hold, whose body never completes, so that the connection is still open while its
// entry is checked and then closed by its id.
TEST_F(StandinCoreProxy, LiveConnectionIsListedWithByteCountsAndClosable)
{
    const pid_t curl = startCurl({"--socks5-hostname", proxy(), page("/hold")});
    ASSERT_GT(curl, 0);

    // The size is tested first, so an empty list is never indexed. Waiting for 1024 bytes makes
    // sure that the held answer has come through before the counts are checked.
    const Json list = pollConnections(core,
        [](const Json &items) { return items.size() == 1 && items[0]["download"].get<long long>() >= 1024; });
    ASSERT_EQ(list.size(), 1u) << list.dump();
    const Json &live = list[0];
    EXPECT_GT(live["upload"], 0);
    EXPECT_EQ(live["metadata"]["network"], "tcp");
    EXPECT_EQ(live["metadata"]["sourceIP"], "127.0.0.1");
    EXPECT_EQ(live["metadata"]["remoteDestination"].get<std::string>().empty(), false);
    EXPECT_FALSE(live["start"].get<std::string>().empty());
    EXPECT_EQ(live["chains"], (Json {"HK", "Proxy"})) << "a select group starts on its first member";

    // An unknown id is answered with false and not with an error, and it must leave the live
    // connection alone for the next request.
    EXPECT_EQ(core.data("closeConnection", "no-such-id"), false);
    EXPECT_EQ(core.data("closeConnection", live["id"]), true);
    EXPECT_NE(waitProcess(curl, 10s), 0) << "curl sees its transfer cut short";
    EXPECT_TRUE(pollConnections(core, [](const Json &items) { return items.empty(); }).empty());
}

// The destination's port is bound but does not listen, so the system refuses the connection at
// once. The core has to turn that into an HTTP answer, drop the connection from its list and go on
// answering.
TEST_F(StandinCoreProxy, UnreachableDestinationFailsCleanly)
{
    const HeldPort refusing(HeldPort::Closed);
    const std::string closed = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
    // The body goes to /dev/null and -w prints the status code, so the output holds nothing but
    // the code.
    const CurlRun run
        = runCurl({"--proxy", "http://" + proxy(), "-o", "/dev/null", "-w", "%{http_code}", closed});
    EXPECT_EQ(run.output, "502");
    EXPECT_TRUE(pollConnections(core, [](const Json &items) { return items.empty(); }).empty());
    EXPECT_EQ(core.data("getIsInit"), true);
}

TEST_F(StandinCoreProxy, UpdateConfigMovesARunningMixedPort)
{
    const std::uint16_t before = mixed;
    // The current port is skipped, since an update to it would succeed without moving anything. A
    // refused candidate leads to the next one.
    const std::uint16_t after = openOnSomePort([&](std::uint16_t port) {
        return port != before
            && core.data("updateConfig", Json {{"mixed-port", port}, {"mode", "direct"}}.dump()) == "";
    });
    ASSERT_NE(after, 0) << core.stderrText();

    // The new port must serve and the old one must have stopped, which the last check shows by a
    // failing curl.
    EXPECT_EQ(
        runCurl({"--proxy", "http://127.0.0.1:" + std::to_string(after), page()}).output, PageServer::kPage);
    EXPECT_EQ(core.waitEvent("request")["chains"], Json {"DIRECT"}) << "direct mode ignores the rules";
    EXPECT_NE(runCurl({"--proxy", "http://127.0.0.1:" + std::to_string(before), page()}).status, 0);
}

// With no listeners running, setup accepts the profile even though its port is taken. The conflict
// comes up only when startListener tries to bind it.
TEST(StandinCoreListeners, StartListenerAnswersFalseWhenTheMixedPortIsTaken)
{
    const HeldPort taken(HeldPort::Listening);
    CoreProcess core;
    core.init();
    ASSERT_EQ(core.setup(profileOn(taken.port())), "");
    EXPECT_EQ(core.data("startListener"), false);
    EXPECT_NE(core.stderrText().find("cannot listen on 127.0.0.1:" + std::to_string(taken.port())),
        std::string::npos);
}

// A port taken by another program leaves the running listeners as they were.
TEST_F(StandinCoreProxy, UpdateConfigAndSetupConfigAnswerAnErrorWhenTheNewPortIsTaken)
{
    // Both requests below ask for this port while the listeners run, so they must fail at once and
    // not at a later start.
    const HeldPort taken(HeldPort::Listening);
    const std::string refusal = "cannot listen on 127.0.0.1:" + std::to_string(taken.port());

    const Json moved
        = core.data("updateConfig", Json {{"mixed-port", taken.port()}, {"mode", "direct"}}.dump());
    EXPECT_NE(moved.get<std::string>().find(refusal), std::string::npos) << moved;
    // The message has to begin with the refusal, hence the position 0.
    EXPECT_EQ(core.setup(profileOn(taken.port())).find(refusal), 0u);
    EXPECT_EQ(runCurl({"--proxy", "http://" + proxy(), page()}).output, PageServer::kPage);
    EXPECT_EQ(core.waitEvent("request")["chains"], (Json {"HK", "Proxy"}))
        << "the refused mode change was not made";
}

// Makes some traffic first, because totals that were zero from the start would prove nothing about
// the reset.
TEST_F(StandinCoreProxy, ResetTrafficStartsTheTotalsAgain)
{
    ASSERT_EQ(runCurl({"--proxy", "http://" + proxy(), page()}).status, 0);
    const auto total = [&] { return Json::parse(core.data("getTotalTraffic", false).get<std::string>()); };
    EXPECT_GT(total()["down"], 0);
    EXPECT_EQ(core.data("resetTraffic"), true);
    // Compares the whole object, so both directions must be back at zero.
    EXPECT_EQ(total(), (Json {{"up", 0}, {"down", 0}}));
}

TEST_F(StandinCoreProxy, CloseConnectionsAndResetConnectionsEndEveryLiveConnection)
{
    const std::vector<std::string> hold {"--socks5-hostname", proxy(), page("/hold")};
    // The second round starts from the empty list that the first one waits for at its end, or its
    // count of two would not hold.
    for (const char *method : {"closeConnections", "resetConnections"}) {
        const pid_t first = startCurl(hold);
        const pid_t second = startCurl(hold);
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        // Both connections must be listed before the method is called; one that came later would
        // not be closed by it.
        ASSERT_EQ(pollConnections(core, [](const Json &items) { return items.size() == 2; }).size(), 2u)
            << method;
        EXPECT_EQ(core.data(method), true) << method;
        EXPECT_NE(waitProcess(first, 10s), 0) << method;
        EXPECT_NE(waitProcess(second, 10s), 0) << method;
        EXPECT_TRUE(pollConnections(core, [](const Json &items) { return items.empty(); }).empty()) << method;
    }
}

// The delay is the time to connect to the proxy's own server. A listener that never accepts is
// enough for that, since the system completes the connection from the backlog, and the test URL is
// only handed back.
TEST(StandinCoreDelay, MeasuresTheTimeToOpenAConnectionToTheProxyServer)
{
    const HeldPort up(HeldPort::Listening);
    const HeldPort closed(HeldPort::Closed);
    const std::uint16_t down = closed.port();
    CoreProcess core;
    core.init();
    ASSERT_EQ(
        core.setup("proxies:\n  - {name: Up, type: ss, server: 127.0.0.1, port: " + std::to_string(up.port())
            + "}\n  - {name: Down, type: ss, server: 127.0.0.1, port: " + std::to_string(down)
            + "}\nproxy-groups:\n  - {name: Auto, type: url-test, proxies: [Up, Down]}\n"),
        "");
    struct Case {
        const char *proxy;
        bool reachable;
    };
    // Auto is measured through its member Up and so has a delay. An unknown name gives the same -1
    // as a refused connection, not an error.
    for (const auto &c :
        {Case {"Up", true}, Case {"Down", false}, Case {"Auto", true}, Case {"Missing", false}}) {
        const Json answer = core.data("asyncTestDelay",
            Json {{"proxy-name", c.proxy}, {"timeout", 5000}, {"test-url", "http://t/"}}.dump());
        const Json delay = Json::parse(answer.get<std::string>());
        EXPECT_EQ(delay["name"], c.proxy);
        EXPECT_EQ(delay["url"], "http://t/");
        // Even on loopback, where connecting takes hardly any time, a reachable proxy must not
        // report 0.
        if (c.reachable)
            EXPECT_GT(delay["value"], 0) << c.proxy;
        else
            EXPECT_EQ(delay["value"], -1) << c.proxy;
        // The result is also sent as an event, and that must carry the same object as the answer.
        EXPECT_EQ(core.waitEvent("delay"), delay) << c.proxy;
    }
}

} // namespace
