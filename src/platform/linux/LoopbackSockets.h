#pragma once

#include <QByteArray>

#include <optional>

#include <sys/types.h>

namespace vantrel::platform {

// The kernel's numbers for the states of a socket.
inline constexpr int kSocketEstablished = 0x01;
inline constexpr int kSocketListening = 0x0A;

// One row of the system's table of IPv4 TCP sockets, as /proc/net/tcp writes it.
struct SocketRow {
    QByteArray local;
    QByteArray remote;
    int state = 0;
    uid_t uid = 0;
    QByteArray inode;
};

// "0100007F:1F90": the IPv4 loopback address and a port as the table writes them.
QByteArray loopbackEndpoint(quint16 port);

// The row with this local end, this remote end (any when empty) and this state.
std::optional<SocketRow> findSocketRow(
    const QByteArray &table, const QByteArray &local, const QByteArray &remote, int state);

// The table as it stands; empty when it cannot be read. Every user may read every row.
QByteArray readSocketTable();

// The user whose socket listens on 127.0.0.1:`port`.
std::optional<uid_t> loopbackListenerOwner(const QByteArray &table, quint16 port);

// Whom the client takes as the helper on its port: a listener of root (the service the system
// runs) or of the client's own user (the helper the client started itself). Anyone else could
// have taken the port while no helper held it.
bool mayBeHelper(uid_t listenerOwner);

} // namespace vantrel::platform
