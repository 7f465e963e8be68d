#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <optional>

namespace vantrel::corelink {

// Who may connect to the link's port while a start waits for its core.
struct ExpectedPeer {
    // The core the client started as its own child.
    std::optional<qint64> pid;
    // The core started by the helper service: the executable beside the client.
    std::optional<QString> executable;
    // The loopback port the helper service listens on.
    quint16 helperPort = 47890;

    bool operator==(const ExpectedPeer &) const = default;
};

// One end of a connection as the accepting socket sees it.
struct PeerEnd {
    QHostAddress address;
    quint16 port = 0;
};

// Why a connection to the link is not the core a start waits for.
struct PeerRefusal {
    enum class Cause {
        // It is not on 127.0.0.1, where the core connects from.
        address,
        // It is not the core's connection, or the system does not show it as the core's.
        notTheCore,
    };
    // For the log, in the link's own words.
    QString why;
    Cause cause = Cause::notTheCore;
    // The user whose program holds the peer's end, where the system names it.
    std::optional<qint64> user = std::nullopt;
};

// Why the connection from `peer` to the link's 127.0.0.1:`serverPort` is not the expected
// process's; none when it is. The connection is judged by the system's row of that very pair of
// ends: a peer on another address than 127.0.0.1 (the core connects from it) is refused before
// anything is looked up, so that no other connection's row, one that shares the peer's port on
// another address, ever vouches for it.
//
// A child's connection must be found among the child's own descriptors. The helper's core must
// run the expected executable wherever the system shows its program; where it does not (a
// process of another user), the connection is taken only when it can be shown to be the
// helper's. On Linux the helper is root or the client's own user, so the core is a process of
// the client's own user, or root's while root listens on the helper's port. Everything else is
// refused. Reads the system's tables (and, on Linux, may walk every process): not for the
// interface thread.
std::optional<PeerRefusal> peerRefusal(const ExpectedPeer &expected, quint16 serverPort, const PeerEnd &peer);

inline bool peerIsExpected(const ExpectedPeer &expected, quint16 serverPort, const PeerEnd &peer)
{
    return !peerRefusal(expected, serverPort, peer);
}

// The peer's address and port for a log line: "127.0.0.2:3000", "[::1]:3000".
QString peerText(const PeerEnd &peer);

#ifdef Q_OS_LINUX
// The same decision over a table of the system's TCP sockets in the form of /proc/net/tcp.
std::optional<PeerRefusal> peerRefusal(
    const ExpectedPeer &expected, quint16 serverPort, const PeerEnd &peer, const QByteArray &table);

inline bool peerIsExpected(
    const ExpectedPeer &expected, quint16 serverPort, const PeerEnd &peer, const QByteArray &table)
{
    return !peerRefusal(expected, serverPort, peer, table);
}
#endif

} // namespace vantrel::corelink
