#pragma once

#include <QString>

#include <optional>

namespace vantrel::platform {

// Whether the established loopback connection from `peerPort` to `serverPort` is owned by the
// process `pid` or, without one, by a process running `executable`; an owner whose image cannot
// be read (the helper service's core, run by another user) is taken only when the helper
// service's process started it. Any other owner, pid 0, or a connection the system does not
// show as established, is refused.
bool loopbackPeerIsExpected(quint16 serverPort, quint16 peerPort, std::optional<qint64> pid,
    const std::optional<QString> &executable);

} // namespace vantrel::platform
