#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantrel::platform {

// Whether the established loopback connection from `peerAddress` (in network order: 4 bytes for
// IPv4, 16 for IPv6):`peerPort` to `serverPort` is
// owned by the process `pid`, started by this client, or, without one, by a process the helper
// service's process started, running `executable` wherever its image can be read (another user's
// is not). The connection is found by both of its ends; a peer that is not on 127.0.0.1 is
// refused. The one that started it must have been made before it: a process that took the pid of
// the peer's dead parent later is not its parent. Any other owner, pid 0, or a connection the
// system does not show as established, is refused.
bool loopbackPeerIsExpected(quint16 serverPort, const QByteArray &peerAddress, quint16 peerPort,
    std::optional<qint64> pid, const std::optional<QString> &executable);

} // namespace vantrel::platform
