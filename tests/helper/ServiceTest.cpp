/*
 * Tests the built service from outside: over HTTP on its fixed port, by the core's connection back
 * to the test, through /proc and by its error output. The fixture starts a fresh service for each
 * test and waits until it answers. start_linked_core then provides a running core and a socket
 * that closes when that core ends, which is how tests see whether it lives. The tests without the
 * fixture alter the folder or occupy the port before the service starts. Since the port is fixed,
 * these tests cannot run side by side on one machine.
 */
#include "HelperTestSupport.h"
#include "hub/Platform.h"
#include "hub/Sha256.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <thread>

namespace vantrel::helper {
namespace {

using namespace test;

// Without a digest the word "unreadable" takes its place, so a comparison fails with a visible
// cause instead of an exception.
std::string digest_of(const std::filesystem::path &file)
{
    return sha256File(platform::openCore(file)).value_or("unreadable");
}

// The reply to a refused path, with the hash that the service reports for it. The test below
// passes an empty text, since no hash is shown even for a copy with the right content.
std::string mismatch_text(const std::string &computed)
{
    return "The SHA256 hash of the program requesting execution is: " + computed
        + ". The helper program only allows execution of applications with the SHA256 hash: "
        + digest_of(bin_dir() / "DorvikCore") + ".";
}

// The service runs from an installation folder whose client is this test program.
class HelperService : public testing::Test {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body.
    void SetUp() override { ASSERT_TRUE(m_service.wait_until_serving(10s)) << m_service.error_output(); }

    // Starts the core through the service and takes its connection back.
    tcp::socket start_linked_core()
    {
        const Reply reply = start_core(m_core.string(), std::to_string(m_link.port()));
        EXPECT_EQ(reply.status, 200u);
        // The empty body is what marks success, because a refused start is answered with status
        // 200 too, but with a message.
        EXPECT_EQ(reply.body, "");
        auto link = m_link.accept_within(10s);
        // The ASSERT macros need a function that returns void, so this one throws, and GoogleTest
        // reports the exception as a failure.
        if (!link)
            throw std::runtime_error("the core did not connect back");
        return std::move(*link);
    }

    // Members are created in this order and destroyed in reverse. The folder must exist before the
    // service starts from it, and the service must end before the folder is removed.
    InstallDir m_install;
    const std::filesystem::path m_core = m_install.core();
    ServiceProcess m_service {m_install.path()};
    CoreLinkListener m_link;
};

TEST_F(HelperService, PingAnswersTheDigestWhateverTheMethodPathOrQuery)
{
    const std::string digest = digest_of(m_core);
    for (const auto &[method, target] : std::vector<std::pair<std::string, std::string>> {
             {"GET", "/ping"}, {"POST", "/ping"}, {"DELETE", "/ping/x"}, {"GET", "/ping?q=1"}}) {
        const Reply reply = send_request(method, target, "ignored body");
        EXPECT_EQ(reply.status, 200u) << method << " " << target;
        EXPECT_EQ(reply.body, digest) << method << " " << target;
        EXPECT_EQ(reply.contentType, "text/plain; charset=utf-8");
    }
    // A SHA-256 digest has 64 hexadecimal digits; the reply to HEAD announces that length without
    // the body.
    const Reply head = send_request("HEAD", "/ping");
    EXPECT_EQ(head.status, 200u);
    EXPECT_EQ(head.contentLength, "64");
}

TEST_F(HelperService, UnknownFirstSegmentIsNotFoundWithAnEmptyBody)
{
    for (const char *target : {"/Ping", "/", "/pingx", "/core/ping"}) {
        const Reply reply = send_request("GET", target);
        EXPECT_EQ(reply.status, 404u) << target;
        EXPECT_EQ(reply.body, "") << target;
        EXPECT_FALSE(reply.contentType.has_value()) << target;
    }
}

TEST_F(HelperService, StartsOnlyTheCoreBesideItAndLeavesARunningCoreAlone)
{
    auto link = start_linked_core();
    TempDir elsewhere;
    // A byte-identical copy has the right digest but is not the core beside the service.
    const auto copy = elsewhere.path() / "DorvikCore";
    std::filesystem::copy_file(m_core, copy);
    // Nor is a relative path, even one that leads to the core from the service's working
    // folder (this test's own): only full local paths are looked at.
    const std::string relative = std::filesystem::relative(m_core).string();
    // Guards the premise of the relative case: the path must climb out of the working folder, as
    // in "../helper-installs/...", and not begin with a plain name.
    ASSERT_EQ(relative.front(), '.');
    // Every path here gets the same answer with an empty hash, so the caller cannot tell a missing
    // file from a copy or from another program.
    for (const std::string &path : {(elsewhere.path() / "missing").string(), copy.string(),
             std::string("/bin/sh"), relative, std::string(R"(\\host\share\DorvikCore)")}) {
        const Reply reply = start_core(path, std::to_string(m_link.port()));
        EXPECT_EQ(reply.status, 200u) << path;
        EXPECT_EQ(reply.body, mismatch_text("")) << path;
    }
    // The running core is checked before /stop, since afterwards a closed link would prove
    // nothing. That /stop then ends it shows that the service kept hold of it through the refused
    // starts.
    EXPECT_TRUE(still_open(link)) << "a refused start ended the running core";
    EXPECT_FALSE(m_link.accept_within(200ms).has_value()) << "a refused start started something";
    EXPECT_EQ(send_request("POST", "/stop").body, "");
    EXPECT_TRUE(closed_within(link, 10s));
}

TEST_F(HelperService, StartStopAndRestartOwnTheCoreAndCollectItsErrorLines)
{
    auto first = start_linked_core();
    const std::string startLine = "[DorvikCore] stand-in core starting, connecting back to 127.0.0.1:"
        + std::to_string(m_link.port()) + "\n";
    // The reader thread may still be on its way with the line when the core connects.
    std::string logs;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    // Other comparisons in these tests use the same form.
    while ((logs = send_request("GET", "/logs").body).rfind(startLine, 0) != 0
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(logs.rfind(startLine, 0), 0u) << logs;
    EXPECT_EQ(send_request("GET", "/logs").contentType, "text/plain");

    // A second matching start ends the first core before the new one exists.
    auto second = start_linked_core();
    EXPECT_TRUE(closed_within(first, 10s));
    EXPECT_TRUE(still_open(second));

    const Reply stop = send_request("POST", "/stop");
    EXPECT_EQ(stop.status, 200u);
    EXPECT_EQ(stop.body, "");
    EXPECT_TRUE(closed_within(second, 10s));
    EXPECT_EQ(send_request("POST", "/stop").body, "") << "stopping with no core is not an error";
}

// Each start ends the core before it, so after overlapping starts one /stop leaves the
// service without any child process.
TEST_F(HelperService, OverlappingStartsLeaveNoCoreThatStopDoesNotEnd)
{
    std::vector<std::thread> starters;
    // All four cores get the same port. Their connections wait in the listener's backlog and are
    // not accepted, because only the number of child processes matters here.
    for (int i = 0; i < 4; ++i)
        starters.emplace_back([this] { start_core(m_core.string(), std::to_string(m_link.port())); });
    for (auto &starter : starters)
        starter.join();
    // /proc also lists ended processes that nobody has reaped, so a count of one means that
    // replaced cores were collected as well as ended.
    EXPECT_EQ(m_service.children().size(), 1u);
    EXPECT_EQ(send_request("POST", "/stop").body, "");
    // Checked right after the reply without waiting, so /stop must have ended and reaped the core
    // before it answered.
    EXPECT_TRUE(m_service.children().empty());
}

TEST_F(HelperService, StartRequestsAreCheckedBeforeAnythingHappens)
{
    // The file does not exist, so a request that passes the earlier checks ends in the hash
    // message and starts nothing.
    const std::string missing = R"({"path":"/nonexistent/DorvikCore","arg":"1234"})";
    struct Case {
        const char *name;
        std::optional<std::string> contentType;
        std::string body;
        unsigned status;
        std::string bodyStart;
    };
    const std::string deserialize = "Request body deserialize error: ";
    // The oversized body is 65537 blanks, one byte more than 64 KiB. Blanks are not valid JSON
    // either, so getting 413 and not 400 shows that the size is checked first.
    const Case cases[] = {
        {"text/plain", "text/plain", missing, 415, "The request's content-type is not supported"},
        {"no content type", std::nullopt, missing, 200, "The SHA256 hash"},
        {"json with charset", "application/json; charset=utf-8", missing, 200, "The SHA256 hash"},
        {"array form", "application/json", R"(["/nonexistent/DorvikCore","1234"])", 200, "The SHA256 hash"},
        {"missing arg", "application/json", R"({"path":"/x"})", 400, deserialize + "missing field `arg`"},
        {"duplicate", "application/json", R"({"path":"/x","arg":"1","arg":"2"})", 400, deserialize},
        {"numeric path", "application/json", R"({"path":5,"arg":"1"})", 400, deserialize},
        {"arg not a port", "application/json", R"({"path":"/x","arg":"--config=/tmp/x"})", 400, deserialize},
        {"oversized", "application/json", std::string(64 * 1024 + 1, ' '), 413, "Request body read error: "},
    };
    for (const auto &c : cases) {
        Headers headers;
        if (c.contentType)
            headers.emplace_back("Content-Type", *c.contentType);
        const Reply reply = send_request("POST", "/start", c.body, headers);
        EXPECT_EQ(reply.status, c.status) << c.name;
        // Only the start of the reply is compared, which leaves the wording of the details after
        // it open.
        EXPECT_EQ(reply.body.rfind(c.bodyStart, 0), 0u) << c.name << ": " << reply.body;
    }
}

// What a web page can make a browser send, directly or through a rebound host name.
TEST_F(HelperService, BrowserAndForeignHostRequestsAreRefusedAndChangeNothing)
{
    // The running core makes a refusal observable: each case below sends /stop, which would close
    // this link if it were carried out.
    auto link = start_linked_core();
    // send_request leaves out a Host with an empty value, so the last case is a request without
    // that header.
    const Headers cases[] = {
        {{"Origin", "http://page.example.test"}},
        {{"Origin", "null"}},
        {{"Sec-Fetch-Mode", "no-cors"}},
        {{"Host", "rebound.example.test:47890"}},
        {{"Host", ""}},
    };
    for (const auto &headers : cases) {
        const Reply reply = send_request("POST", "/stop", {}, headers);
        EXPECT_EQ(reply.status, 403u) << headers.front().first << ": " << headers.front().second;
    }
    EXPECT_TRUE(still_open(link));
    EXPECT_EQ(send_request("GET", "/ping", {}, {{"Host", "localhost:47890"}}).status, 200u);
}

// The file systems would read such a path only up to the NUL, so the path checked would
// not be the path received.
TEST_F(HelperService, PathsWithControlCharactersAreRefusedBeforeAnythingIsCompared)
{
    const std::string core = m_core.string();
    const std::string port = std::to_string(m_link.port());
    const std::string paths[] = {
        core + R"(\u0000.txt)",
        core + R"(\u0000)",
        m_install.path().string() + R"(/\u0000/DorvikCore)",
        core + R"(\n)",
        core + R"(\t.txt)",
        core + R"(\u001f)",
        core + R"(\u007f)",
        core + R"(\u0085)",
    };
    for (const auto &path : paths) {
        // Each path is sent both as an object and as an array, since /start accepts either form.
        for (const std::string &body : {R"({"path":")" + path + R"(","arg":")" + port + R"("})",
                 R"([")" + path + R"(",")" + port + R"("])"}) {
            const Reply reply = send_request("POST", "/start", body, {{"Content-Type", "application/json"}});
            EXPECT_EQ(reply.status, 400u) << body;
            EXPECT_EQ(
                reply.body, "Request body deserialize error: `path` must not contain control characters")
                << body;
        }
    }
    EXPECT_TRUE(m_service.children().empty());
    EXPECT_FALSE(m_link.accept_within(200ms).has_value());
}

// The core obeys whatever it connects to, with the service's rights.
TEST_F(HelperService, StartsTheCoreOnlyForAListenerOfTheClientBesideIt)
{
    const std::string core = m_core.string();
    // The service's own port is held, but not by the client.
    EXPECT_EQ(start_core(core, "47890").body,
        "127.0.0.1:47890 is held by a program other than " + m_install.client().string()
            + ", so the core was not started.");
    // A listener on another loopback address never sees the core's connection.
    boost::asio::io_context io;
    tcp::acceptor aside(io, tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.2"), 0));
    aside.listen();
    const std::string asidePort = std::to_string(aside.local_endpoint().port());
    // The message differs from the one above: here no listener is found at all, while there one
    // was found that belongs to another program.
    EXPECT_EQ(start_core(core, asidePort).body,
        "Nothing listens on 127.0.0.1:" + asidePort + ", so the core was not started.");
    EXPECT_TRUE(m_service.children().empty());

    // The same core path now starts, so the refusals above were due to the port alone.
    auto link = start_linked_core();
    EXPECT_EQ(m_service.children().size(), 1u);
}

TEST_F(HelperService, TheCoreHoldsNoSocketOfTheService)
{
    Connection waiting; // the service holds this connection while it starts the core
    auto link = start_linked_core();
    const auto cores = m_service.children();
    ASSERT_EQ(cores.size(), 1u);
    const auto serviceSockets = socket_inodes(m_service.pid());
    // Without this check an empty list would let the comparison below pass without comparing
    // anything.
    ASSERT_GE(serviceSockets.size(), 2u) << "the listener and the waiting connection";
    // A socket inherited by the core would show the same inode in both processes, and would stay
    // open after the service had closed its own end.
    for (const auto &socket : socket_inodes(cores.front()))
        EXPECT_EQ(std::count(serviceSockets.begin(), serviceSockets.end(), socket), 0) << socket;
}

// Same name, same bytes, same folder: still not the client's own file.
TEST(HelperServiceAlone, ACopyOfTheClientIsNotTheClient)
{
    InstallDir install;
    // The link must go first because copy_file fails on an existing target. The listener belongs
    // to the running test program, whose file is the original one and not this copy.
    std::filesystem::remove(install.client());
    std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"), install.client());
    ServiceProcess service(install.path());
    ASSERT_TRUE(service.wait_until_serving(10s)) << service.error_output();
    CoreLinkListener link;
    const std::string port = std::to_string(link.port());
    EXPECT_EQ(start_core(install.core().string(), port).body,
        "127.0.0.1:" + port + " is held by a program other than " + install.client().string()
            + ", so the core was not started.");
    EXPECT_TRUE(service.children().empty());
    EXPECT_FALSE(link.accept_within(200ms).has_value());
}

TEST(HelperServiceAlone, ACreationFailureIsRepliedAndLoggedOnce)
{
    InstallDir install;
    // Same bytes as the built core, so the digest matches, but not executable.
    const auto core = install.core();
    // Permissions belong to the inode, so changing them through the hard link would also take the
    // execute right from the built core. Removing the link and copying gives this folder a file of
    // its own.
    std::filesystem::remove(core);
    std::filesystem::copy_file(bin_dir() / "DorvikCore", core);
    std::filesystem::permissions(
        core, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    ServiceProcess service(install.path());
    ASSERT_TRUE(service.wait_until_serving(10s)) << service.error_output();
    CoreLinkListener link;
    const Reply reply = start_core(core.string(), std::to_string(link.port()));
    EXPECT_EQ(reply.status, 200u);
    // On Linux 13 is EACCES, the error for running a file without execute permission.
    EXPECT_EQ(reply.body, "Permission denied (os error 13)");
    // The whole log is compared, so a second entry would fail the test just as a missing one
    // would.
    EXPECT_EQ(send_request("GET", "/logs").body, reply.body + "\n");
}

TEST(HelperServiceAlone, EndsWhenItsPortIsTaken)
{
    boost::asio::io_context io;
    // Takes the port before the service starts, so that the service's own bind fails. No
    // installation folder is needed, because the service ends before a core could be requested.
    tcp::acceptor holder(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), HELPER_PORT));
    ServiceProcess service(bin_dir());
    // A service still running after ten seconds yields no value, which differs from 1 and fails as
    // well.
    EXPECT_EQ(service.wait_for_exit(10s), 1);
    EXPECT_EQ(service.error_output().rfind("error binding to 127.0.0.1:47890: ", 0), 0u)
        << service.error_output();
}

} // namespace
} // namespace vantrel::helper
