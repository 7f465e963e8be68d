#pragma once

// Processes of other users at the client's loopback ports, and this process run as a normal
// user's client, for the tests of whom the client trusts. Only an administrator can make them.
#include <QByteArray>

#include <sys/types.h>

#include <vector>

namespace vantrel::test {

inline constexpr uid_t kRoot = 0;
// Another user: the one the system keeps for unprivileged services.
inline constexpr uid_t kNobody = 65534;
// A normal user with no account behind it; the client runs as this one.
inline constexpr uid_t kClientUser = 65532;

// Whether this process may act as other users; the tests that need it skip otherwise.
bool canActAsOtherUsers();

// Processes forked from this program that act as another user; ended when this ends.
class OtherUsers final {
public:
    OtherUsers();
    ~OtherUsers();
    OtherUsers(const OtherUsers &) = delete;
    OtherUsers &operator=(const OtherUsers &) = delete;

    // Listens on the loopback `port` as `user` and accepts nothing; false when the port cannot
    // be had.
    bool listenAs(uid_t user, quint16 port);
    // Listens on the loopback `port` as `user` and answers as the helper service does: "/ping"
    // with `digest`, "/start" and "/stop" with an empty success. Once it has answered a start, a
    // process of that user connects to the port the start names and holds the connection.
    bool serveHelperAs(uid_t user, quint16 port, const QByteArray &digest);
    // Connects to the loopback `port` as `user` and holds the connection.
    void connectAs(uid_t user, quint16 port);
    // The same from the local address `from` (host order) and port `fromPort` (0: any), once
    // connected; the port it connected from, 0 when it could not.
    quint16 connectFromAs(uid_t user, quint16 port, quint32 from, quint16 fromPort);

    // How many requests the serving listener read, and how many of them were starts.
    int requests() const;
    int starts() const;

private:
    struct Counts;
    bool listen(uid_t user, quint16 port, const QByteArray *digest);

    Counts *m_counts = nullptr;
    std::vector<pid_t> m_children;
};

// While it lives, this process runs as `user`, with that user's group alone, as the client of a
// normal user does: it may read only what that user may, and the programs of other users'
// processes are hidden from it. Root again afterwards.
class ClientAsUser final {
public:
    explicit ClientAsUser(uid_t user);
    ~ClientAsUser();
    ClientAsUser(const ClientAsUser &) = delete;
    ClientAsUser &operator=(const ClientAsUser &) = delete;

    bool changed() const { return m_changed; }

private:
    std::vector<gid_t> m_groups;
    bool m_changed = false;
};

} // namespace vantrel::test
