#pragma once

#include <QString>

#include <optional>

namespace vantrel::platform {

// Whether the loopback connection from `peerPort` to `serverPort` is owned by the process `pid`
// or, without one, by a process running `executable` (taken on trust when its image cannot be
// read, as the helper service's process may not be). Any other owner, or a connection the
// system does not show, is refused.
bool loopbackPeerIsExpected(quint16 serverPort, quint16 peerPort, std::optional<qint64> pid,
    const std::optional<QString> &executable);

} // namespace vantrel::platform
