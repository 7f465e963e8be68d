/*
 * Tests the client's side of the helper service: the HTTP calls, the install and its polling, and
 * the text handed to the elevated command processor. The HTTP tests send real loopback requests
 * from HelperRequests to small servers in this process, which give a set answer, keep the bytes
 * they receive or count connections. The install tests drive HelperService with a scripted
 * installer instead, so no service is touched. Time in both comes from a fake clock that moves
 * when a test advances it, so a pending call has to be started before the clock is moved past its
 * deadline. The last tests check pure functions on strings.
 */
#include "platform/system/HelperService.h"
#include "platform/system/windows/ServiceRegistration.h"

#include "platform_http/FakeHttpServer.h"
#include "platform_http/HttpTestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::platform::system;
using vantrel::test::FakeAnswer;
using vantrel::test::FakeHttpServer;
using vantrel::test::finish;

namespace {

// The endpoint expects this digest and the servers answer with it. It has to contain letters in
// lower case, or the "upper case" row below would be the same as the exact one.
const QString kDigest = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

struct HelperFixture : vantrel::test::HttpFixture {
    // Runs on the clock of the base class, which is constructed before this member. Advancing
    // f.clock therefore moves the client's timeouts too.
    std::unique_ptr<platform::http::HttpClient> client = platform::http::createRawHttpClient(clock);

    // The result is built on this fixture's client, so tests declare the fixture first and it is
    // destroyed last.
    HelperRequests requestsTo(quint16 port, QString corePath = QStringLiteral("/opt/app/DorvikCore"))
    {
        HelperEndpoint endpoint;
        endpoint.base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        endpoint.expectedDigest = kDigest;
        endpoint.corePath = std::move(corePath);
        return HelperRequests(*client, endpoint);
    }
};

// Keeps each request whole (head and body) and answers 200 with an empty body.
class RecordingServer final {
public:
    RecordingServer()
    {
        // Port 0 lets the system pick a free port, which port() then reports, so tests do not
        // compete for a fixed one.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // TCP may deliver one request in several pieces, so the bytes are gathered and the
                // checks below start over on each arrival until the request is whole.
                m_raw += socket->readAll();
                const qsizetype end = m_raw.indexOf("\r\n\r\n");
                // The lowered copy serves the search alone, since header names may come in any
                // case. It has the same length as m_raw, so the offset fits both.
                const qsizetype lengthAt = m_raw.toLower().indexOf("content-length:");
                if (end < 0 || lengthAt < 0) {
                    return;
                }
                const qsizetype lineEnd = m_raw.indexOf("\r\n", lengthAt);
                // 15 is the length of "content-length:", so the slice runs from after the colon to
                // the line's end, and trimming drops the space before the number.
                const int length = m_raw.mid(lengthAt + 15, lineEnd - lengthAt - 15).trimmed().toInt();
                // The 4 bytes are the blank line that ends the head. The body in the start test is
                // 51 bytes, so nothing is answered until 51 bytes follow that line; answering
                // earlier could leave body() cut short.
                if (m_raw.size() - end - 4 < length) {
                    return;
                }
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                // Qt sends what is still waiting to be written before it closes, so the answer
                // above is not lost.
                socket->disconnectFromHost();
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray head() const { return m_raw.left(m_raw.indexOf("\r\n\r\n")); }
    QByteArray body() const { return m_raw.mid(m_raw.indexOf("\r\n\r\n") + 4); }

private:
    QTcpServer m_server;
    // Shared by all connections and not cleared between them; head() and body() split at the first
    // blank line, so one server records one request.
    QByteArray m_raw;
};

// What the fake service answers, and what the call should make of it.
struct AnswerCase {
    const char *name;
    FakeAnswer answer;
    bool expected;
};

} // namespace

TEST(HelperRequests, PingIsTrueOnlyForTheExactDigest)
{
    // Each later row departs from the first in one respect. The "error status" row carries the
    // right digest, so the status must count as well as the body, and "another core" has the right
    // length, so length alone must not pass.
    const std::vector<AnswerCase> cases {
        {"exact", FakeAnswer::text(kDigest.toUtf8()), true},
        {"upper case", FakeAnswer::text(kDigest.toUpper().toUtf8()), false},
        {"trailing line break", FakeAnswer::text(kDigest.toUtf8() + "\n"), false},
        {"another core", FakeAnswer::text(QByteArray(64, 'a')), false},
        {"error status", FakeAnswer::text(kDigest.toUtf8(), 500), false},
        {"empty", FakeAnswer::text({}), false},
    };
    for (const AnswerCase &c : cases) {
        HelperFixture f;
        FakeHttpServer server(f.clock, c.answer);
        auto requests = f.requestsTo(server.port());
        auto ping = requests.ping();
        EXPECT_EQ(finish(ping), c.expected) << c.name;
        // Shows that the verdict came from a single request without a retry, and guards front()
        // below against an empty list.
        ASSERT_EQ(server.requests(), 1) << c.name;
        // The space after the path ends it, so a longer path or a query string would fail here.
        EXPECT_TRUE(server.heads().front().startsWith("GET /ping ")) << c.name;
    }
}

TEST(HelperRequests, StartSendsPathThenArgAsJson)
{
    HelperFixture f;
    RecordingServer server;
    // The quotes and the space in the path show that it is escaped as JSON and not pasted into the
    // body.
    auto requests = f.requestsTo(server.port(), QStringLiteral("/opt/my \"app\"/DorvikCore"));
    auto start = requests.startCore(QStringLiteral("51234"));
    EXPECT_TRUE(finish(start));
    EXPECT_TRUE(server.head().startsWith("POST /start ")) << server.head().constData();
    EXPECT_TRUE(server.head().toLower().contains("content-type: application/json"))
        << server.head().constData();
    // Compared byte for byte, so the order of the keys counts. A QJsonObject keeps its keys sorted
    // and would write "arg" before "path". The port stays a string, not a number.
    EXPECT_EQ(server.body(), R"({"path":"/opt/my \"app\"/DorvikCore","arg":"51234"})");
}

TEST(HelperRequests, StartAndStopSucceedOnlyOnAnEmptyOkAnswer)
{
    // An OK status with any text, as in the "refusal text" row, is a refusal; an empty body does
    // not make up for an error status.
    const std::vector<AnswerCase> cases {
        {"empty ok", FakeAnswer::text({}), true},
        {"refusal text", FakeAnswer::text("core digest mismatch"), false},
        {"empty error status", FakeAnswer::text({}, 500), false},
    };
    for (const AnswerCase &c : cases) {
        HelperFixture f;
        FakeHttpServer server(f.clock, c.answer);
        auto requests = f.requestsTo(server.port());
        auto start = requests.startCore(QStringLiteral("1"));
        EXPECT_EQ(finish(start), c.expected) << c.name;
        auto stop = requests.stopCore();
        EXPECT_EQ(finish(stop), c.expected) << c.name;
        // The start and the stop make one request each, so the last head is the stop's.
        ASSERT_EQ(server.requests(), 2);
        EXPECT_TRUE(server.heads().back().startsWith("POST /stop ")) << c.name;
    }
}

namespace {

// Answers every request on a connection and keeps the connection open for the next, as a server
// that offers reuse does.
class KeepAliveServer final {
public:
    KeepAliveServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray raw = socket->readAll();
                    heads << raw.left(raw.indexOf("\r\n\r\n"));
                    // A ping succeeds on the digest, while start and stop succeed on an empty
                    // body, so the method decides which answer lets the call pass.
                    const QByteArray body = raw.startsWith("GET") ? kDigest.toUtf8() : QByteArray();
                    // The connection stays open, so the client can find the end of the body by
                    // Content-Length alone.
                    socket->write("HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    int connections = 0;
    QByteArrayList heads;

private:
    QTcpServer m_server;
};

} // namespace

// Every call is judged on its own connection: one kept from an earlier call would carry the next
// to whoever held the port then.
TEST(HelperRequests, EachCallOpensItsOwnConnectionAndKeepsNone)
{
    HelperFixture f;
    KeepAliveServer server;
    auto requests = f.requestsTo(server.port());
    auto ping = requests.ping();
    EXPECT_TRUE(finish(ping));
    auto start = requests.startCore(QStringLiteral("1"));
    EXPECT_TRUE(finish(start));
    auto stop = requests.stopCore();
    EXPECT_TRUE(finish(stop));
    // Ping, start and stop make three connections. A client that reused the one this server offers
    // to keep would show fewer.
    EXPECT_EQ(server.connections, 3);
    ASSERT_EQ(server.heads.size(), 3);
    // The client asks for the close itself, even though the server answers keep-alive.
    for (const QByteArray &head : server.heads) {
        EXPECT_TRUE(head.toLower().contains("connection: close")) << head.constData();
    }
}

TEST(HelperRequests, AServiceThatNeverAnswersIsFalseAfterTwoSeconds)
{
    HelperFixture f;
    FakeHttpServer server(f.clock, FakeAnswer::stalled());
    auto requests = f.requestsTo(server.port());
    auto ping = requests.ping();
    // Waits in real time until the request has arrived, so the call is under way before the fake
    // clock moves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests() == 1; }, 5000));
    f.clock.advance(1999ms);
    // Gives a timeout that fired too early the chance to finish the call, which the next line
    // would then catch.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ping.isReady());
    f.clock.advance(1ms);
    EXPECT_FALSE(finish(ping));
}

TEST(HelperRequests, NoServiceIsFalseAndUnreachable)
{
    HelperFixture f;
    quint16 closedPort = 0;
    {
        // The system names a free port and the probe's destructor closes it again, which leaves a
        // port that nobody is expected to listen on.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    auto requests = f.requestsTo(closedPort);
    auto probe = requests.probe();
    EXPECT_EQ(finish(probe), HelperAnswer::unreachable);
    auto start = requests.startCore(QStringLiteral("1"));
    EXPECT_FALSE(finish(start));
    ProcessServiceInstaller installer(requests, QStringLiteral("/nonexistent/helper"));
    auto status = installer.checkService();
    // An unreachable port reads as no service at all, not as an error.
    EXPECT_EQ(finish(status), HelperServiceStatus::none);
}

namespace {

// A service manager that answers a script of statuses, one per query.
class ScriptedInstaller final : public ServiceInstaller {
public:
    // Must not be empty when checkService() runs. The last entry is never removed, so {presence}
    // answers presence however often it is asked.
    std::deque<HelperServiceStatus> statuses;
    bool accepts = true;
    // Takes effect from the second query on, so the check before the install still succeeds and
    // the failure falls into the polling.
    bool queryFails = false;
    int queries = 0;
    std::vector<HelperServiceStatus> installs;
    bool protectedFolder = true;

    bool canHostService() const override { return protectedFolder; }
    QCoro::Task<HelperServiceStatus> checkService() override
    {
        ++queries;
        if (queryFails && queries > 1) {
            // Thrown inside a coroutine, so it reaches the caller when the task is awaited. The
            // text returns in the expected log line.
            throw std::runtime_error("sc could not be started");
        }
        const HelperServiceStatus status = statuses.front();
        if (statuses.size() > 1) {
            statuses.pop_front();
        }
        co_return status;
    }
    QCoro::Task<bool> install(HelperServiceStatus current) override
    {
        // Keeps the status the caller passed on, so tests can check both how often an install was
        // asked for and from which state.
        installs.push_back(current);
        co_return accepts;
    }
};

} // namespace

TEST(HelperInstall, RegisteringWaitsThenPollsUpToEightTimes)
{
    using S = HelperServiceStatus;
    struct Case {
        const char *name;
        std::deque<S> statuses;
        bool accepts;
        bool queryFails;
        bool expected;
        int queries;
        int installs;
        QString logLine;
    };
    // The query counts include the one before the install. "Fresh install" reads none, installs,
    // then reads presence at 800 ms, presence at 1400 ms and running at 2000 ms, which makes 4.
    // "Never comes up" makes 1 + 8 = 9. A refused elevation ends without polling, and a failing
    // query ends the polling at once, at 2.
    const std::vector<Case> cases {
        {"already running", {S::running}, true, false, true, 1, 0, {}},
        {"fresh install comes up on the third check", {S::none, S::presence, S::presence, S::running}, true,
            false, true, 4, 1, {}},
        {"never comes up", {S::presence}, true, false, false, 9, 1, {}},
        {"elevation refused", {S::none}, false, false, false, 1, 1,
            QStringLiteral("windows registerService: runas failed or was cancelled")},
        {"query fails while polling", {S::presence}, true, true, false, 2, 1,
            QStringLiteral("windows registerService retry failed: sc could not be started")},
    };
    for (const Case &c : cases) {
        vantrel::test::HttpFixture f;
        auto client = platform::http::createRawHttpClient(f.clock);
        // An empty endpoint is enough, because the statuses come from the script.
        HelperRequests requests(*client, {});
        ScriptedInstaller installer;
        installer.statuses = c.statuses;
        installer.accepts = c.accepts;
        installer.queryFails = c.queryFails;
        HelperService service(f.clock, f.print, requests, installer);

        auto registered = service.registerService();
        // 800 ms to settle, then seven pauses of 600 ms at most.
        f.clock.advance(799ms);
        // One millisecond before the settling time ends, only the first query has been made.
        EXPECT_EQ(installer.queries, 1) << c.name;
        // Brings the total to 800 + 4200 = 5000 ms, the moment of the eighth and last poll.
        f.clock.advance(1ms + 7 * 600ms);
        EXPECT_EQ(async::testing::resultOf(registered), c.expected) << c.name;
        EXPECT_EQ(installer.queries, c.queries) << c.name;
        EXPECT_EQ(int(installer.installs.size()), c.installs) << c.name;
        if (!installer.installs.empty()) {
            // The install must get the status that was just read, since the command line for
            // presence first removes the old service and the one for none does not.
            EXPECT_EQ(installer.installs.front(), c.statuses.front()) << c.name;
        }
        // The whole list is compared, so rows without a log line also require that nothing was
        // logged, even when the service never comes up.
        EXPECT_EQ(f.logLines,
            c.logLine.isEmpty() ? QStringList() : QStringList {QStringLiteral("[APP] ") + c.logLine})
            << c.name;
    }
}

TEST(HelperInstall, AuthorizeCoreSaysWhetherAnythingWasDone)
{
    using S = HelperServiceStatus;
    struct Case {
        std::deque<S> statuses;
        bool protectedFolder;
        AuthorizeCode expected;
        int installs;
    };
    // The folder matters only when an install is needed: a running service gives none in either
    // folder, and an unprotected one stops the install before it is asked for.
    const std::vector<Case> cases {
        {{S::running}, true, AuthorizeCode::none, 0},
        {{S::none, S::none, S::running}, true, AuthorizeCode::success, 1},
        {{S::presence}, true, AuthorizeCode::error, 1},
        // A service from a folder the user can write would run whatever replaced the helper.
        {{S::none}, false, AuthorizeCode::unprotectedFolder, 0},
        {{S::running}, false, AuthorizeCode::none, 0},
    };
    for (const Case &c : cases) {
        vantrel::test::HttpFixture f;
        auto client = platform::http::createRawHttpClient(f.clock);
        HelperRequests requests(*client, {});
        ScriptedInstaller installer;
        installer.statuses = c.statuses;
        installer.protectedFolder = c.protectedFolder;
        HelperService service(f.clock, f.print, requests, installer);
        auto code = service.authorizeCore();
        // Longer than the 5 seconds that a full round of polling takes, so each row has finished.
        f.clock.advance(10s);
        EXPECT_EQ(async::testing::resultOf(code), c.expected);
        EXPECT_EQ(int(installer.installs.size()), c.installs);
    }
}

TEST(ServiceInstallCommandLine, RegistersTheHelperWhereItStandsQuoted)
{
    // Given with forward slashes, while the line must carry backslashes.
    const QString helper = QStringLiteral("C:/Program Files/Vantrel/DorvikHelperService.exe");
    // The same line is run under Wine, where the registered program is read back.
    QFile fixture(QStringLiteral(VANTREL_FIXTURES_DIR "/helper/install-line.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString install = QString::fromUtf8(fixture.readAll()).trimmed();
    // The outer quotes belong to the command line and the escaped inner ones to the registered
    // value. Without the inner pair the path would be registered unquoted and break at the space
    // in "Program Files".
    EXPECT_TRUE(install.contains(
        QStringLiteral(R"(binPath= "\"C:\Program Files\Vantrel\DorvikHelperService.exe\"")")));

    EXPECT_EQ(serviceInstallCommandLine(HelperServiceStatus::none, helper), QStringLiteral("/c ") + install);
    // A single & runs the next command whatever became of the one before, so the create still runs
    // when there was no process to kill.
    EXPECT_EQ(serviceInstallCommandLine(HelperServiceStatus::presence, helper),
        QStringLiteral("/c taskkill /F /IM DorvikHelperService.exe & sc delete DorvikHelperService & ")
            + install);

    // Expanded or quote-breaking text, or the command processor's own syntax (the path stands
    // outside its quotes), would change what the elevated command does.
    for (const QString &bad : {QStringLiteral("C:/Users/%USERNAME%/x.exe"),
             QStringLiteral("C:/a\" & evil & \"/x.exe"), QStringLiteral("C:/a & evil/x.exe"),
             QStringLiteral("C:/a|evil/x.exe"), QStringLiteral("C:/a^/x.exe"), QStringLiteral("C:/a>b/x.exe"),
             QStringLiteral("C:/a\r\nevil/x.exe"), QString()}) {
        // Such a path is refused outright rather than escaped, and so is an empty one.
        EXPECT_EQ(serviceInstallCommandLine(HelperServiceStatus::none, bad), std::nullopt)
            << bad.toStdString();
    }
}

// The service manager's registration as the Windows installer judges it: only this copy's helper,
// quoted, is left alone; anything else takes the install road, which registers it quoted.
TEST(ServiceInstallCommandLine, AnUnquotedRegistrationIsInstalledAgainQuoted)
{
    const QString helper = QStringLiteral("C:\\Program Files\\Vantrel\\DorvikHelperService.exe");
    const auto isThisHelper = [&helper](const QString &program) { return program == helper; };
    using R = ServiceRegistration;
    // The quotes decide first. Arguments after the closing quote are allowed, a quote that is
    // never closed counts as unquoted, and a quoted path to another folder is another program even
    // under the same file name.
    const struct {
        std::optional<QString> commandLine;
        R expected;
    } cases[] = {
        {u'"' + helper + u'"', R::thisCopy},
        {u'"' + helper + QStringLiteral("\" --service"), R::thisCopy},
        // As an earlier build registered it: the manager would try "C:\Program.exe" first.
        {helper, R::unquoted},
        {helper + QStringLiteral(" --service"), R::unquoted},
        {u'"' + helper, R::unquoted},
        {QStringLiteral("\"C:\\Other\\DorvikHelperService.exe\""), R::otherProgram},
        {std::nullopt, R::unreadable},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(judgeRegistration(c.commandLine, isThisHelper), c.expected)
            << c.commandLine.value_or(QStringLiteral("(none)")).toStdString();
    }
    // Any registration but this copy's, quoted, is installed again from the installed one's status.
    const auto line = serviceInstallCommandLine(HelperServiceStatus::presence, helper);
    // Stops the test here if the path was refused, since the checks below dereference the result.
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->startsWith(QStringLiteral("/c taskkill /F /IM DorvikHelperService.exe & sc delete "
                                                "DorvikHelperService & sc create")));
    EXPECT_TRUE(
        line->contains(QStringLiteral(R"(binPath= "\"C:\Program Files\Vantrel\DorvikHelperService.exe\"")")));
}
