#pragma once

#include <QByteArray>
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
};

// Whether the loopback connection from `peerPort` to `serverPort` comes from the expected process.
// A child's connection must be found among the child's own descriptors. The helper's core must
// run the expected executable wherever the system shows its program; where it does not (a
// process of another user), the connection is taken only when it can be shown to be the
// helper's. On Linux the helper is root or the client's own user, so the core is a process of
// the client's own user, or root's while root listens on the helper's port. Everything else is
// refused.
bool peerIsExpected(const ExpectedPeer &expected, quint16 serverPort, quint16 peerPort);

#ifdef Q_OS_LINUX
// The same decision over a table of the system's TCP sockets in the form of /proc/net/tcp.
bool peerIsExpected(
    const ExpectedPeer &expected, quint16 serverPort, quint16 peerPort, const QByteArray &table);
#endif

} // namespace vantrel::corelink
