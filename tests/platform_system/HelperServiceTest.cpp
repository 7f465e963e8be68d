#include "platform/system/HelperService.h"

#include "OtherUsers.h"
#include "async/AsyncTestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <filesystem>
#include <sys/types.h>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::platform::system;
using vantrel::async::testing::waitForResult;

namespace {

const QString kBin = QStringLiteral(VANTREL_BIN_DIR);

QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

HelperEndpoint endpointFor(QString digest, QString corePath = {})
{
    HelperEndpoint endpoint;
    endpoint.expectedDigest = std::move(digest);
    endpoint.corePath = std::move(corePath);
    return endpoint;
}

// A folder laid out like an installation, with this test program as the
// client: the service starts a core only for a listener that the client beside
// it holds. Hard links, so it lies in the build tree.
class InstallDir final {
public:
    InstallDir()
        : m_dir(kBin + QStringLiteral("/../platform-system-XXXXXX"))
    {
        for (const char *name : {"DorvikHelperService", "DorvikCore"}) {
            std::filesystem::create_hard_link(std::filesystem::path(kBin.toStdString()) / name,
                std::filesystem::path(path().toStdString()) / name);
        }
        std::filesystem::create_hard_link(std::filesystem::read_symlink("/proc/self/exe"),
            std::filesystem::path(path().toStdString()) / "VantrelClient");
    }
    QString path() const { return m_dir.path(); }
    QString file(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private:
    QTemporaryDir m_dir;
};

// The real helper, started the way the client installs it where there is no
// service manager, and ended with the test.
class RealHelper : public ::testing::Test {
protected:
    InstallDir install;
    void TearDown() override
    {
        if (const auto pid = installer.startedProcess()) {
            ::kill(pid_t(*pid), SIGTERM);
            // The next case needs the port free again.
            EXPECT_TRUE(QTest::qWaitFor(
                [] {
                    QTcpSocket probe;
                    probe.connectToHost(QHostAddress::LocalHost, 47890);
                    return !probe.waitForConnected(100);
                },
                10000));
        }
    }

    platform::CommonPrint print;
    std::unique_ptr<platform::http::HttpClient> client
        = platform::http::createRawHttpClient(async::systemClock());
    HelperRequests requests {
        *client, endpointFor(sha256Of(install.file("DorvikCore")), install.file("DorvikCore"))};
    ProcessServiceInstaller installer {requests, install.file("DorvikHelperService")};
    HelperService service {async::systemClock(), print, requests, installer};
};

} // namespace

TEST_F(RealHelper, InstalledHelperAnswersOnlyTheExactDigestAndRunsTheCore)
{
    auto before = service.checkService();
    ASSERT_EQ(waitForResult(before), HelperServiceStatus::none) << "another helper holds the port";

    auto authorized = service.authorizeCore();
    ASSERT_EQ(waitForResult(authorized), AuthorizeCode::success);
    auto admin = service.checkIsAdmin();
    EXPECT_TRUE(waitForResult(admin));

    // A client built for another core sees the service but may not use it.
    HelperRequests otherClient(*client, endpointFor(QString(64, u'0')));
    ProcessServiceInstaller otherView(otherClient, {});
    auto otherStatus = otherView.checkService();
    EXPECT_EQ(waitForResult(otherStatus), HelperServiceStatus::presence);
    HelperRequests upperCase(*client, endpointFor(sha256Of(kBin + QStringLiteral("/DorvikCore")).toUpper()));
    auto upperPing = upperCase.ping();
    EXPECT_FALSE(waitForResult(upperPing));

    // The core started through the service connects back to the given port.
    QTcpServer link;
    ASSERT_TRUE(link.listen(QHostAddress::LocalHost, 0));
    auto started = service.startCore(QString::number(link.serverPort()));
    EXPECT_TRUE(waitForResult(started));
    // The core may connect while the start's reply is still being read, and the
    // event loop then accepts it already: waiting for a new connection would miss it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.hasPendingConnections(); }, 10000))
        << "the core did not connect back";
    QTcpSocket *core = link.nextPendingConnection();

    auto stopped = service.stopCore();
    EXPECT_TRUE(waitForResult(stopped));
    EXPECT_TRUE(QTest::qWaitFor([&] { return core->state() == QAbstractSocket::UnconnectedState; }, 10000))
        << "the core outlived the stop";
}

TEST_F(RealHelper, AStartOfAnotherFileIsRefused)
{
    auto authorized = service.authorizeCore();
    ASSERT_EQ(waitForResult(authorized), AuthorizeCode::success);
    // The helper binary is not the core whose digest the service carries.
    HelperRequests wrongCore(
        *client, endpointFor(sha256Of(install.file("DorvikCore")), install.file("DorvikHelperService")));
    auto started = wrongCore.startCore(QStringLiteral("1"));
    EXPECT_FALSE(waitForResult(started));
}

// Whoever holds the helper's port and carries the core's digest is not the helper unless it is
// root's or the client's own user's: the client, a normal user's, asks anyone else nothing, and
// its install road finds no helper to use.
TEST(HelperOnThePort, OnlyRootOrTheClientsOwnUserIsAsked)
{
    if (!test::canActAsOtherUsers()) {
        GTEST_SKIP() << "only an administrator can run processes as other users and this test as a "
                        "normal user";
    }
    const QString core = kBin + QStringLiteral("/DorvikCore");
    const struct {
        const char *what;
        uid_t listener;
        bool asked;
    } cases[] = {
        {"another user", test::kNobody, false},
        {"root", test::kRoot, true},
        {"the client's own user", test::kClientUser, true},
    };
    for (const auto &c : cases) {
        test::OtherUsers users;
        ASSERT_TRUE(users.serveHelperAs(c.listener, 47890, sha256Of(core).toLatin1()))
            << "the helper's port is taken";
        test::ClientAsUser client(test::kClientUser);
        ASSERT_TRUE(client.changed());
        platform::CommonPrint print;
        QObject logContext;
        QStringList logs;
        print.attach(&logContext, [&logs](const model::Log &log) { logs << log.payload; });
        auto http = platform::http::createRawHttpClient(async::systemClock());
        HelperRequests requests(*http, endpointFor(sha256Of(core), core));
        ProcessServiceInstaller installer(requests, QStringLiteral("/nonexistent/DorvikHelperService"));
        HelperService service(async::systemClock(), print, requests, installer);

        auto authorized = service.authorizeCore();
        EXPECT_EQ(waitForResult(authorized), c.asked ? AuthorizeCode::none : AuthorizeCode::error) << c.what;
        auto started = service.startCore(QStringLiteral("1"));
        EXPECT_EQ(waitForResult(started), c.asked) << c.what;
        auto stopped = service.stopCore();
        EXPECT_EQ(waitForResult(stopped), c.asked) << c.what;
        EXPECT_EQ(users.starts(), c.asked ? 1 : 0) << c.what;
        EXPECT_EQ(users.requests(), c.asked ? 3 : 0) << c.what;
        // The user reads whose program it is.
        const auto &refusal = service.portRefusal();
        EXPECT_EQ(refusal && refusal->holder == PortRefusal::Holder::user && refusal->holderId == c.listener,
            !c.asked)
            << c.what;
        if (refusal) {
            const auto notice = portRefusalNotice(*refusal);
            EXPECT_TRUE(notice && notice->contains(QStringLiteral("user %1").arg(c.listener))) << c.what;
        }
        // Whose program holds the port is said once, however often the client looks.
        const QString whose
            = QStringLiteral("127.0.0.1:47890 is held by a program of user %1").arg(c.listener);
        EXPECT_EQ(logs.filter(whose).size(), c.asked ? 0 : 1) << c.what << '\n'
                                                              << logs.join(u'\n').toStdString();
    }
}

namespace {

// Counts the connections made to it: a connection is a question asked.
class CountingListener final {
public:
    bool listen(const QHostAddress &address, quint16 port = 0)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            }
        });
        return m_server.listen(address, port);
    }
    quint16 port() const { return m_server.serverPort(); }

    int connections = 0;

private:
    QTcpServer m_server;
};

} // namespace

// The helper is asked at 127.0.0.1 and the port it names alone, where the system shows whose
// program holds the listener's end of the client's connection: a name or another address of this
// machine is asked nothing; a listener on every address answers on 127.0.0.1 too, and its end of
// the connection is judged as any other.
TEST(HelperOnThePort, OnlyTheLoopbackAddressAndItsOwnListenerAreAsked)
{
    // This user's listeners, on 127.0.0.1 and on ::1 with the same port, and one on every address.
    CountingListener ipv4;
    ASSERT_TRUE(ipv4.listen(QHostAddress::LocalHost));
    const quint16 port = ipv4.port();
    CountingListener ipv6;
    const bool haveIpv6 = ipv6.listen(QHostAddress::LocalHostIPv6, port);
    CountingListener everywhere;
    ASSERT_TRUE(everywhere.listen(QHostAddress::AnyIPv4));
    // Why a name or another address is not asked is logged; a port nobody listens on (on the
    // loopback address) is the usual free port, and is not.
    const struct {
        const char *what;
        QString base;
        bool asked;
        bool saysWhy;
    } cases[] = {
        {"127.0.0.1 and the listener's port", QStringLiteral("http://127.0.0.1:%1").arg(port), true, false},
        {"localhost", QStringLiteral("http://localhost:%1").arg(port), false, true},
        {"::1", QStringLiteral("http://[::1]:%1").arg(port), false, true},
        {"another port, listened on by this user on every address",
            QStringLiteral("http://127.0.0.1:%1").arg(everywhere.port()), true, false},
    };
    for (const auto &c : cases) {
        if (!haveIpv6 && c.base.contains(u'[')) {
            continue;
        }
        const int before = ipv4.connections + ipv6.connections + everywhere.connections;
        platform::CommonPrint print;
        QObject logContext;
        QStringList logs;
        print.attach(&logContext, [&logs](const model::Log &log) { logs << log.payload; });
        auto http = platform::http::createRawHttpClient(async::systemClock());
        HelperEndpoint endpoint = endpointFor(QStringLiteral("digest"), QStringLiteral("/opt/core"));
        endpoint.base = QUrl(c.base);
        HelperRequests requests(*http, endpoint);
        ProcessServiceInstaller installer(requests, QStringLiteral("/nonexistent/DorvikHelperService"));
        HelperService service(async::systemClock(), print, requests, installer);
        auto stopped = service.stopCore();
        EXPECT_EQ(waitForResult(stopped), c.asked) << c.what;
        // A connection refused or never made: the listeners' side has had its turn either way.
        QTest::qWait(0);
        EXPECT_EQ(ipv4.connections + ipv6.connections + everywhere.connections - before, c.asked ? 1 : 0)
            << c.what;
        EXPECT_EQ(
            logs.filter(QStringLiteral("is asked on 127.0.0.1 and a port alone")).size(), c.saysWhy ? 1 : 0)
            << c.what << '\n'
            << logs.join(u'\n').toStdString();
    }
}
