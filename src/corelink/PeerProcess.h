#pragma once

#include <QString>

#include <optional>

namespace vantrel::corelink {

// Who may connect to the link's port while a start waits for its core.
struct ExpectedPeer {
    // The core the client started as its own child.
    std::optional<qint64> pid;
    // The core started by the helper service: the executable beside the client.
    std::optional<QString> executable;
};

// Whether the loopback connection from `peerPort` to `serverPort` comes from the expected process.
// A child's connection must be found among the child's own descriptors. For the helper's core
// the executable is compared wherever the system shows the owner of the connection; a process of
// another user (the service's) may be hidden, and then the connection is taken on trust.
bool peerIsExpected(const ExpectedPeer &expected, quint16 serverPort, quint16 peerPort);

} // namespace vantrel::corelink
