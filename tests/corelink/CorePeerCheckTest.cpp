// Who the link takes as the helper's core while a start waits for it, and whom the client asks to
// start it: processes of other users, real ones where this test may make them, and the system's
// table of sockets where it may not.
#include "../async/AsyncTestSupport.h"
#include "../platform_system/OtherUsers.h"
#include "async/VirtualClock.h"
#include "corelink/CoreEvents.h"
#include "corelink/CoreService.h"
#include "corelink/HelperClient.h"
#include "corelink/PeerProcess.h"
#include "platform/CommonPrint.h"
#include "platform/system/HelperService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <QCoroTimer>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::corelink;
using vantrel::test::ClientAsUser;
using vantrel::test::kClientUser;
using vantrel::test::kNobody;
using vantrel::test::kRoot;
using vantrel::test::OtherUsers;

namespace {

constexpr quint16 kHelperPort = 47890;
constexpr uid_t kOtherUser = 65533;
constexpr const char *kNeedsRoot
    = "only an administrator can run processes as other users and this test as a normal user";

QString standinCorePath()
{
    return QStringLiteral(VANTREL_BIN_DIR "/DorvikCore");
}

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
        ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
        : QByteArray();
}

// The link as the client builds it, with its log.
struct Link {
    explicit Link(HelperClient &helper, QString corePath)
        : service(
            CoreServiceOptions {clock, print, helper, events, std::move(corePath), [](const QString &) {}})
    {
        print.attach(&logContext, [this](const model::Log &log) { logs << log.payload; });
    }
    ~Link()
    {
        auto closing = service.destroy();
        EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isReady(); }, 5000));
        clock.advance(1h);
    }
    int refusals() const { return int(logs.filter(QStringLiteral("Core link refused")).size()); }
    std::string log() const { return logs.join(u'\n').toStdString(); }

    async::VirtualClock clock;
    platform::CommonPrint print;
    QObject logContext;
    QStringList logs;
    CoreEventManager events {[](const QString &) {}};
    CoreService service;
};

// A helper that said it runs and starts the core: one process after another connects, each once
// the link has refused the one before. It stands for a helper that held the port when it was asked
// and may not hold it when its core connects.
class ConnectingHelper final : public HelperClient {
public:
    ConnectingHelper(OtherUsers &users, std::vector<uid_t> peers)
        : m_users(users)
        , m_peers(std::move(peers))
    {
    }

    QCoro::Task<bool> checkIsAdmin() override { co_return true; }
    QCoro::Task<bool> startCore(QString arg) override
    {
        const quint16 port = arg.toUShort();
        for (std::size_t i = 0; i < m_peers.size(); ++i) {
            m_users.connectAs(m_peers[i], port);
            for (int turn = 0; turn < 500 && i + 1 < m_peers.size() && link->refusals() <= int(i); ++turn) {
                co_await QCoro::sleepFor(10ms);
            }
        }
        co_return true;
    }
    QCoro::Task<bool> stopCore() override { co_return true; }

    const Link *link = nullptr;

private:
    OtherUsers &m_users;
    std::vector<uid_t> m_peers;
};

// A helper that said it runs and starts the core, whose core is root's process. Before the core
// connects back, another user's program connects from 127.0.0.2 with the port that the core then
// connects from, so that the link meets it first while the core's own connection stands.
class SharedPortHelper final : public HelperClient {
public:
    explicit SharedPortHelper(OtherUsers &users)
        : m_users(users)
    {
    }

    QCoro::Task<bool> checkIsAdmin() override { co_return true; }
    QCoro::Task<bool> startCore(QString arg) override
    {
        const quint16 port = arg.toUShort();
        foreignPort = m_users.connectFromAs(kNobody, port, 0x7F000002, 0);
        if (foreignPort != 0) {
            corePort = m_users.connectFromAs(kRoot, port, 0x7F000001, foreignPort);
        }
        co_return true;
    }
    QCoro::Task<bool> stopCore() override { co_return true; }

    quint16 foreignPort = 0;
    quint16 corePort = 0;

private:
    OtherUsers &m_users;
};

} // namespace

// Root's helper runs its core as root, hidden from the client's user: only the connection's own
// row may vouch for it, never the row of the core's connection that shares its port.
TEST(CorePeerCheck, AnotherAddressWithTheCoresPortIsRefusedWhileAStartWaits)
{
    if (!test::canActAsOtherUsers()) {
        GTEST_SKIP() << kNeedsRoot << "; the table test below stands for this one";
    }
    OtherUsers users;
    ASSERT_TRUE(users.listenAs(kRoot, kHelperPort)) << "the helper's port is taken";
    ClientAsUser client(kClientUser);
    ASSERT_TRUE(client.changed());
    SharedPortHelper helper(users);
    Link link(helper, QCoreApplication::applicationFilePath());

    auto start = link.service.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return start.isReady() && link.refusals() > 0; }, 15000)) << link.log();
    ASSERT_NE(helper.foreignPort, 0) << "no connection from 127.0.0.2";
    ASSERT_EQ(helper.corePort, helper.foreignPort) << "the core could not take the same port";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            link.clock.advance(1s);
            return start.isReady();
        },
        5000));
    EXPECT_NO_THROW(async::testing::resultOf(start)) << link.log();
    EXPECT_TRUE(link.service.isCompleted());
    EXPECT_EQ(link.refusals(), 1) << link.log();
    const QString port = QString::number(helper.foreignPort);
    EXPECT_TRUE(link.logs.filter(QStringLiteral("refused a connection from 127.0.0.2:") + port).size() == 1)
        << link.log();
    EXPECT_TRUE(link.logs.filter(QStringLiteral("refused a connection from 127.0.0.1:")).isEmpty())
        << link.log();
}

// The other users' processes are forked from this program, so they run the very program the link
// is told to expect (where the client may read it, only their users tell them apart).
TEST(CorePeerCheck, OnlyRootsHelperVouchesForAnotherUsersProcess)
{
    if (!test::canActAsOtherUsers()) {
        GTEST_SKIP() << kNeedsRoot << "; the table test below stands for this one";
    }
    const struct {
        const char *what;
        uid_t listener;
        std::vector<uid_t> peers;
        int refused;
        bool taken;
    } cases[] = {
        {"another user on the helper's port, and that user's process", kNobody, {kNobody}, 1, false},
        {"root on the helper's port: another user's process refused, then root's taken", kRoot,
            {kOtherUser, kRoot}, 1, true},
    };
    // Root may read every program; a normal user's client sees none of other users'.
    for (const uid_t client : {kClientUser, kRoot}) {
        for (const auto &c : cases) {
            const std::string what = c.what + std::string(client == kRoot ? " (root's client)" : "");
            OtherUsers users;
            ASSERT_TRUE(users.listenAs(c.listener, kHelperPort)) << "the helper's port is taken";
            std::optional<ClientAsUser> asUser;
            if (client != kRoot) {
                ASSERT_TRUE(asUser.emplace(client).changed());
            }
            ConnectingHelper helper(users, c.peers);
            Link link(helper, QCoreApplication::applicationFilePath());
            helper.link = &link;

            auto start = link.service.start();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return start.isReady() || link.refusals() == int(c.peers.size()); }, 15000))
                << what << '\n'
                << link.log();
            // Whatever came, the start ends when its wait does, so that it never outlives the test.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    link.clock.advance(1s);
                    return start.isReady();
                },
                5000))
                << what;
            if (c.taken) {
                EXPECT_NO_THROW(async::testing::resultOf(start)) << what << '\n' << link.log();
            } else {
                EXPECT_THROW(async::testing::resultOf(start), std::exception) << what;
            }
            EXPECT_EQ(link.service.isCompleted(), c.taken) << what;
            EXPECT_EQ(link.refusals(), c.refused) << what << '\n' << link.log();
            // Whose program was refused, as the user reads it when no core came.
            const auto &refused = link.service.lastRefusedPeer();
            ASSERT_TRUE(refused) << what;
            EXPECT_EQ(refused->refusal.user, std::optional<qint64>(c.peers.front())) << what;
            const QString notice
                = platform::system::peerNotice(peerText(refused->peer), false, refused->refusal.user);
            EXPECT_TRUE(notice.contains(QStringLiteral("user %1").arg(c.peers.front())))
                << notice.toStdString();
        }
    }
}

// The client's own road: the helper it asks is whoever holds the helper's port and carries its
// core's digest, unless the holder is another user.
TEST(CorePeerCheck, AnotherUsersListenerIsNotAskedAndTheClientsOwnCoreRuns)
{
    if (!test::canActAsOtherUsers()) {
        GTEST_SKIP() << kNeedsRoot;
    }
    const QString core = standinCorePath();
    OtherUsers users;
    ASSERT_TRUE(users.serveHelperAs(kNobody, kHelperPort, sha256Of(core))) << "the helper's port is taken";
    ClientAsUser client(kClientUser);
    ASSERT_TRUE(client.changed());

    auto http = platform::http::createRawHttpClient(async::systemClock());
    platform::system::HelperEndpoint endpoint;
    endpoint.expectedDigest = QString::fromLatin1(sha256Of(core));
    endpoint.corePath = core;
    platform::system::HelperRequests requests(*http, endpoint);
    platform::system::ProcessServiceInstaller installer(requests, QStringLiteral("/nonexistent/helper"));
    async::VirtualClock serviceClock;
    platform::CommonPrint servicePrint;
    platform::system::HelperService helperService(serviceClock, servicePrint, requests, installer);
    HelperClientFor<platform::system::HelperService> helper(helperService);
    {
        Link link(helper, core);
        auto start = link.service.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return start.isReady() || users.starts() > 0; }, 15000))
            << link.log();
        EXPECT_EQ(users.starts(), 0) << "the other user was asked to start the core";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                link.clock.advance(1s);
                return start.isReady();
            },
            5000));
        EXPECT_NO_THROW(async::testing::resultOf(start)) << link.log();
        EXPECT_TRUE(link.service.coreRunsAsOwnChild()) << link.log();
        EXPECT_EQ(link.refusals(), 0) << link.log();
    }
    // Not even its stop at the link's end.
    EXPECT_EQ(users.requests(), 0);
}

namespace {

// A row of /proc/net/tcp; the socket's inode is one no process holds, as with a process of
// another user that this one may not look into.
QByteArray tableRow(const char *local, const char *remote, int state, uid_t user)
{
    static int line = 0;
    const int number = line++;
    return QStringLiteral("%1: %2 %3 %4 00000000:00000000 00:00000000 00000000 %5 0 %6 1 0 20 4 30 10 -1\n")
        .arg(number, 4)
        .arg(QLatin1String(local), QLatin1String(remote))
        .arg(state, 2, 16, QLatin1Char('0'))
        .arg(user, 5)
        .arg(4000000000u + uint(number))
        .toUpper()
        .toLatin1();
}

} // namespace

TEST(CorePeerCheck, AHiddenPeerIsTakenOnlyFromRootWhileRootListensOnTheHelpersPort)
{
    // Root may read every program, so none is hidden from it: where the test can, the client is a
    // normal user's.
    std::optional<ClientAsUser> asUser;
    if (test::canActAsOtherUsers()) {
        ASSERT_TRUE(asUser.emplace(kClientUser).changed());
    }
    const uid_t own = ::geteuid();
    const QByteArray header
        = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
          "timeout inode\n";
    // Port 2000 (07D0) is the link's, 3000 (0BB8) the peer's; the helper listens on 47890 (BB12).
    const char *peer = "0100007F:0BB8";
    const char *link = "0100007F:07D0";
    const char *helperEnd = "0100007F:BB12";
    const char *anywhere = "00000000:0000";
    constexpr int established = 0x01;
    constexpr int listening = 0x0A;
    constexpr int timeWait = 0x06;
    const struct {
        const char *what;
        QByteArray rows;
        bool taken;
    } cases[] = {
        {"root's helper and root's process",
            tableRow(helperEnd, anywhere, listening, kRoot) + tableRow(peer, link, established, kRoot),
            own != kRoot},
        {"another user's listener and that user's process",
            tableRow(helperEnd, anywhere, listening, kNobody) + tableRow(peer, link, established, kNobody),
            false},
        {"another user's process while root's helper listens",
            tableRow(helperEnd, anywhere, listening, kRoot) + tableRow(peer, link, established, kNobody),
            false},
        {"root's process while another user listens",
            tableRow(helperEnd, anywhere, listening, kNobody) + tableRow(peer, link, established, kRoot),
            false},
        {"the client's own user, whose processes are never hidden",
            tableRow(helperEnd, anywhere, listening, own) + tableRow(peer, link, established, own), false},
        {"no helper listening", tableRow(peer, link, established, kRoot), false},
        {"the helper's port held but not listened on",
            tableRow(helperEnd, link, established, kRoot) + tableRow(peer, link, established, kRoot), false},
        {"the helper's port listened on beyond the loopback address",
            tableRow("00000000:BB12", anywhere, listening, kRoot) + tableRow(peer, link, established, kRoot),
            false},
        {"a connection that is no longer established",
            tableRow(helperEnd, anywhere, listening, kRoot) + tableRow(peer, link, timeWait, kRoot), false},
    };
    const ExpectedPeer helpersCore {std::nullopt, QCoreApplication::applicationFilePath(), kHelperPort};
    for (const auto &c : cases) {
        EXPECT_EQ(peerIsExpected(helpersCore, 2000, PeerEnd {QHostAddress::LocalHost, 3000}, header + c.rows),
            c.taken)
            << c.what;
    }
}

// A connection is judged by its own row, both ends of it: a program on another loopback address
// that uses the port the core connected from is not the core, whose row vouches for it alone.
TEST(CorePeerCheck, AConnectionIsJudgedByTheRowOfItsOwnEnds)
{
    std::optional<ClientAsUser> asUser;
    if (test::canActAsOtherUsers()) {
        ASSERT_TRUE(asUser.emplace(kClientUser).changed());
    }
    const QByteArray header
        = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
          "timeout inode\n";
    const char *link = "0100007F:07D0";
    constexpr int established = 0x01;
    // Root's helper, and root's core connected from 127.0.0.1:3000 (hidden from the client's
    // user); another user's program connected from 127.0.0.2:3000.
    const QByteArray table = header + tableRow("0100007F:BB12", "00000000:0000", 0x0A, kRoot)
        + tableRow("0200007F:0BB8", link, established, kNobody)
        + tableRow("0100007F:0BB8", link, established, kRoot);
    const ExpectedPeer helpersCore {std::nullopt, QCoreApplication::applicationFilePath(), kHelperPort};
    const struct {
        const char *what;
        PeerEnd peer;
        bool taken;
    } cases[] = {
        {"127.0.0.2 with the core's port", {QHostAddress(QStringLiteral("127.0.0.2")), 3000}, false},
        {"the core on 127.0.0.1 beside it", {QHostAddress::LocalHost, 3000}, true},
        {"IPv6 loopback with the core's port", {QHostAddress::LocalHostIPv6, 3000}, false},
        {"IPv4-mapped 127.0.0.1 with the core's port",
            {QHostAddress(QStringLiteral("::ffff:127.0.0.1")), 3000}, false},
        {"127.0.0.1 with a port no connection of the link has", {QHostAddress::LocalHost, 3001}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(peerIsExpected(helpersCore, 2000, c.peer, table), c.taken) << c.what;
    }
    // The refusal names the address it came from.
    const auto refusal
        = peerRefusal(helpersCore, 2000, {QHostAddress(QStringLiteral("127.0.0.2")), 3000}, table);
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->why.contains(QStringLiteral("127.0.0.2"))) << refusal->why.toStdString();
    EXPECT_EQ(refusal->cause, PeerRefusal::Cause::address);
}
