// Who the link takes as the helper's core while a start waits for it: processes of other users,
// real ones where this test may make them, and the system's table of sockets where it may not.
#include "../async/AsyncTestSupport.h"
#include "async/VirtualClock.h"
#include "corelink/CoreEvents.h"
#include "corelink/CoreService.h"
#include "corelink/HelperClient.h"
#include "corelink/PeerProcess.h"
#include "platform/CommonPrint.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <QCoroTimer>

#include <arpa/inet.h>
#include <csignal>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::corelink;

namespace {

constexpr quint16 kHelperPort = 47890;
constexpr uid_t kHelperUser = 65534;
constexpr uid_t kOtherUser = 65533;

// In a child forked from this multi-threaded program only system calls are safe until it ends.
void becomeUser(uid_t user)
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) {
        ::_exit(2);
    }
}

// Holds what the child has open until the test ends it.
[[noreturn]] void hold()
{
    while (true) {
        ::pause();
    }
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Processes forked from this program (so they run the program the link is told to expect) that
// act as another user; ended when the test ends.
class OtherUsers final {
public:
    ~OtherUsers()
    {
        for (const pid_t child : m_children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    // Listens on the loopback `port` as `user`, as the helper service does; false when the
    // port cannot be had.
    bool listenAs(uid_t user, quint16 port)
    {
        int ready[2];
        if (::pipe(ready) != 0) {
            return false;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            becomeUser(user);
            const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
            const int reuse = 1;
            ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
            const sockaddr_in address = loopback(port);
            const bool listening
                = ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                && ::listen(listener, 1) == 0;
            const char answer = listening ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            hold();
        }
        ::close(ready[1]);
        m_children.push_back(child);
        char answer = 0;
        const bool read = ::read(ready[0], &answer, 1) == 1;
        ::close(ready[0]);
        return read && answer == 'y';
    }

    // Connects to the loopback `port` as `user` and holds the connection.
    void connectAs(uid_t user, quint16 port)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            becomeUser(user);
            const int link = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in address = loopback(port);
            if (::connect(link, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
                ::_exit(1);
            }
            hold();
        }
        m_children.push_back(child);
    }

private:
    std::vector<pid_t> m_children;
};

// The helper service, run by its own user: asked for the core, it lets another user's process
// connect first, and starts its core once the link has refused that one.
class HelperOfItsOwnUser final : public HelperClient {
public:
    HelperOfItsOwnUser(OtherUsers &users, const QStringList &logs)
        : m_users(users)
        , m_logs(logs)
    {
    }

    QCoro::Task<bool> checkIsAdmin() override { co_return true; }
    QCoro::Task<bool> startCore(QString arg) override
    {
        const quint16 port = arg.toUShort();
        m_users.connectAs(kOtherUser, port);
        for (int turn = 0; turn < 500 && !refused(); ++turn) {
            co_await QCoro::sleepFor(10ms);
        }
        m_users.connectAs(kHelperUser, port);
        co_return true;
    }
    QCoro::Task<bool> stopCore() override { co_return true; }

    bool refused() const
    {
        return std::any_of(m_logs.begin(), m_logs.end(),
            [](const QString &line) { return line.contains(QStringLiteral("Core link refused")); });
    }

private:
    OtherUsers &m_users;
    const QStringList &m_logs;
};

} // namespace

TEST(CorePeerCheck, AnotherUsersProcessIsRefusedAndTheHelpersCoreThenTaken)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only an administrator can run processes as other users; the table test below "
                        "stands for this one";
    }
    OtherUsers users;
    ASSERT_TRUE(users.listenAs(kHelperUser, kHelperPort)) << "the helper's port is taken";
    async::VirtualClock clock;
    platform::CommonPrint print;
    QObject logContext;
    QStringList logs;
    print.attach(&logContext, [&logs](const model::Log &log) { logs << log.payload; });
    CoreEventManager events([](const QString &) {});
    HelperOfItsOwnUser helper(users, logs);
    // The other user runs the very program the helper's core is (root sees it): only the user
    // tells the two apart.
    CoreService service(CoreServiceOptions {
        clock, print, helper, events, QCoreApplication::applicationFilePath(), [](const QString &) {}});

    auto start = service.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return start.isReady(); }, 15000)) << logs.join(u'\n').toStdString();
    EXPECT_NO_THROW(async::testing::waitForResult(start)) << logs.join(u'\n').toStdString();
    EXPECT_TRUE(service.isCompleted());
    const QStringList refusals = logs.filter(QStringLiteral("Core link refused"));
    ASSERT_EQ(refusals.size(), 1) << logs.join(u'\n').toStdString();
    EXPECT_TRUE(refusals.front().endsWith(QStringLiteral("it does not come from the core being started")))
        << refusals.front().toStdString();

    auto closing = service.destroy();
    EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isReady(); }, 5000));
    clock.advance(1h);
}

namespace {

// A row of /proc/net/tcp; the socket's inode is one no process holds, as with a process of
// another user that this one may not look into.
QByteArray tableRow(const char *local, const char *remote, int state, uid_t user)
{
    static int line = 0;
    return QStringLiteral("%1: %2 %3 %4 00000000:00000000 00:00000000 00000000 %5 0 %6 1 0 20 4 30 10 -1\n")
        .arg(line++, 4)
        .arg(QLatin1String(local), QLatin1String(remote))
        .arg(state, 2, 16, QLatin1Char('0'))
        .arg(user, 5)
        .arg(4000000000u + uint(line))
        .toUpper()
        .toLatin1();
}

} // namespace

TEST(CorePeerCheck, AHiddenPeerIsTakenOnlyWhenItsUserIsTheHelpers)
{
    const QByteArray header
        = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
          "timeout inode\n";
    // Port 2000 (07D0) is the link's, 3000 (0BB8) the peer's; the helper listens on 47890 (BB12).
    const char *peer = "0100007F:0BB8";
    const char *link = "0100007F:07D0";
    const char *helperEnd = "0100007F:BB12";
    const char *anywhere = "00000000:0000";
    const uid_t own = ::geteuid();
    constexpr int established = 0x01;
    constexpr int listening = 0x0A;
    constexpr int timeWait = 0x06;
    const struct {
        const char *what;
        QByteArray rows;
        bool taken;
    } cases[] = {
        {"the helper's user",
            tableRow(helperEnd, anywhere, listening, kHelperUser)
                + tableRow(peer, link, established, kHelperUser),
            true},
        {"another user",
            tableRow(helperEnd, anywhere, listening, kHelperUser)
                + tableRow(peer, link, established, kOtherUser),
            false},
        {"the client's own user, whose processes are never hidden",
            tableRow(helperEnd, anywhere, listening, own) + tableRow(peer, link, established, own), false},
        {"no helper listening", tableRow(peer, link, established, kHelperUser), false},
        {"the helper's port held but not listened on",
            tableRow(helperEnd, link, established, kHelperUser)
                + tableRow(peer, link, established, kHelperUser),
            false},
        {"the helper's port listened on beyond the loopback address",
            tableRow("00000000:BB12", anywhere, listening, kHelperUser)
                + tableRow(peer, link, established, kHelperUser),
            false},
        {"a connection that is no longer established",
            tableRow(helperEnd, anywhere, listening, kHelperUser)
                + tableRow(peer, link, timeWait, kHelperUser),
            false},
    };
    const ExpectedPeer helpersCore {std::nullopt, QCoreApplication::applicationFilePath(), kHelperPort};
    for (const auto &c : cases) {
        EXPECT_EQ(peerIsExpected(helpersCore, 2000, 3000, header + c.rows), c.taken) << c.what;
    }
}
