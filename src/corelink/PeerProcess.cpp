#include "corelink/PeerProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#ifdef Q_OS_WIN
#include "platform/windows/LoopbackPeer.h"
#endif

#ifdef Q_OS_LINUX
#include "platform/linux/LoopbackSockets.h"

#include <climits>
#include <dirent.h>
#include <string>
#include <unistd.h>
#endif

namespace vantrel::corelink {

namespace {

// 127.0.0.1, where the link listens and whence the core connects.
constexpr quint32 kLinkAddress = 0x7F000001;

// A peer on any other address is no core, whatever any row says of its port.
std::optional<PeerRefusal> addressRefusal(const PeerEnd &peer)
{
    if (peer.address.protocol() == QAbstractSocket::IPv4Protocol
        && peer.address.toIPv4Address() == kLinkAddress) {
        return std::nullopt;
    }
    return PeerRefusal {
        QStringLiteral("it connects from %1, not from 127.0.0.1").arg(peer.address.toString()),
        PeerRefusal::Cause::address};
}

} // namespace

#ifdef Q_OS_LINUX

namespace {

std::string readLink(const std::string &path)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

bool holdsSocket(const QString &pid, const QByteArray &inode)
{
    const std::string link = "socket:[" + inode.toStdString() + "]";
    const std::string fdDir = "/proc/" + pid.toStdString() + "/fd";
    DIR *dir = ::opendir(fdDir.c_str());
    if (!dir) {
        return false;
    }
    bool found = false;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.' && readLink(fdDir + '/' + entry->d_name) == link) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The program of the process holding the socket, where this process may look at it.
std::optional<QString> socketOwnerProgram(const QByteArray &inode)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool number = false;
        pid.toLongLong(&number);
        if (number && holdsSocket(pid, inode)) {
            const std::string exe = readLink("/proc/" + pid.toStdString() + "/exe");
            return exe.empty() ? std::nullopt : std::optional(QString::fromStdString(exe));
        }
    }
    return std::nullopt;
}

QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

// An IPv4 address (host order) and a port as /proc/net/tcp writes them: the address as the
// kernel keeps it in memory, printed as one number ("0100007F:0BB8" on a little-endian machine).
QByteArray tableEndpoint(quint32 address, quint16 port)
{
    return QByteArray::number(qToBigEndian(address), 16).toUpper().rightJustified(8, '0') + ':'
        + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
}

} // namespace

std::optional<PeerRefusal> peerRefusal(const ExpectedPeer &expected, quint16 serverPort, const PeerEnd &peer)
{
    if (auto refusal = addressRefusal(peer)) {
        return refusal;
    }
    const QByteArray table = platform::readSocketTable();
    if (table.isEmpty()) {
        return PeerRefusal {
            QStringLiteral("the system's table of sockets cannot be read"), PeerRefusal::Cause::notTheCore};
    }
    return peerRefusal(expected, serverPort, peer, table);
}

std::optional<PeerRefusal> peerRefusal(
    const ExpectedPeer &expected, quint16 serverPort, const PeerEnd &peer, const QByteArray &table)
{
    if (auto refusal = addressRefusal(peer)) {
        return refusal;
    }
    // The row of this very connection: both of its ends, the peer's as the socket saw it.
    const auto row = platform::findSocketRow(table, tableEndpoint(peer.address.toIPv4Address(), peer.port),
        tableEndpoint(kLinkAddress, serverPort), platform::kSocketEstablished);
    if (!row) {
        return PeerRefusal {QStringLiteral("the system shows no established connection from it to the link"),
            PeerRefusal::Cause::notTheCore};
    }
    if (expected.pid) {
        if (holdsSocket(QString::number(*expected.pid), row->inode)) {
            return std::nullopt;
        }
        return PeerRefusal {
            QStringLiteral("it is user %1's, not held by the core this client started (process %2)")
                .arg(row->uid)
                .arg(*expected.pid),
            PeerRefusal::Cause::notTheCore, qint64(row->uid)};
    }
    if (!expected.executable) {
        return PeerRefusal {QStringLiteral("no core is expected")};
    }
    // A helper of the client's own user runs its core as that user, whose programs the client
    // may read; only a helper of root's runs one that may be hidden. A listener of anyone else
    // took a free port and is no helper, so its user's processes are nobody's core. Decided on
    // the table alone, before any process is looked into: another user's connections cost no
    // walk through every process.
    const auto helper = platform::loopbackListenerOwner(table, expected.helperPort);
    const uid_t own = ::geteuid();
    const bool rootHelpersCore = helper == uid_t(0) && row->uid == 0;
    if (!rootHelpersCore && row->uid != own) {
        return PeerRefusal {helper == uid_t(0)
                ? QStringLiteral("it is user %1's, neither the client's own user's nor root's").arg(row->uid)
                : QStringLiteral("it is user %1's, not the client's own user's, and root does not hold the "
                                 "helper's port")
                      .arg(row->uid),
            PeerRefusal::Cause::notTheCore, qint64(row->uid)};
    }
    if (const auto program = socketOwnerProgram(row->inode)) {
        if (canonical(*program) == canonical(*expected.executable)) {
            return std::nullopt;
        }
        return PeerRefusal {
            QStringLiteral("it is user %1's process running %2, not the core").arg(row->uid).arg(*program),
            PeerRefusal::Cause::notTheCore, qint64(row->uid)};
    }
    // Hidden from this user: a process of the client's own user never is, so it is not the core.
    if (row->uid != own) {
        return std::nullopt;
    }
    return PeerRefusal {QStringLiteral("no process of the client's own user holds it"),
        PeerRefusal::Cause::notTheCore, qint64(own)};
}

#elif defined(Q_OS_WIN)

// The system's table of connections names the owner of every connection, whoever runs it.
std::optional<PeerRefusal> peerRefusal(const ExpectedPeer &expected, quint16 serverPort, const PeerEnd &peer)
{
    if (auto refusal = addressRefusal(peer)) {
        return refusal;
    }
    // 127.0.0.1 by now, handed on as it is, for the layer to find by both ends.
    const quint32 ipv4 = peer.address.toIPv4Address();
    QByteArray address;
    address.append(char(ipv4 >> 24)).append(char(ipv4 >> 16)).append(char(ipv4 >> 8)).append(char(ipv4));
    if (platform::loopbackPeerIsExpected(serverPort, address, peer.port, expected.pid, expected.executable)) {
        return std::nullopt;
    }
    return PeerRefusal {
        QStringLiteral("the system does not show it as a connection of the core being started"),
        PeerRefusal::Cause::notTheCore};
}

#else

// Elsewhere the owner of a loopback connection is not looked up: only the timing (a start waits)
// and the single live link guard the port.
std::optional<PeerRefusal> peerRefusal(const ExpectedPeer &expected, quint16, const PeerEnd &peer)
{
    if (auto refusal = addressRefusal(peer)) {
        return refusal;
    }
    if (expected.pid || expected.executable) {
        return std::nullopt;
    }
    return PeerRefusal {QStringLiteral("no core is expected")};
}

#endif

QString peerText(const PeerEnd &peer)
{
    const QString address = peer.address.protocol() == QAbstractSocket::IPv6Protocol
        ? u'[' + peer.address.toString() + u']'
        : peer.address.toString();
    return address + u':' + QString::number(peer.port);
}

} // namespace vantrel::corelink
