#include "corelink/PeerProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include "platform/windows/LoopbackPeer.h"
#endif

#ifdef Q_OS_LINUX
#include <climits>
#include <dirent.h>
#include <string>
#include <unistd.h>
#endif

namespace vantrel::corelink {

#ifdef Q_OS_LINUX

namespace {

// "0100007F:1F90" as the kernel writes the IPv4 loopback address and a port.
QByteArray loopbackEndpoint(quint16 port)
{
    return QByteArrayLiteral("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
}

// The kernel's numbers for the states of a socket.
constexpr int kEstablished = 0x01;
constexpr int kListening = 0x0A;

struct SocketRow {
    QByteArray local;
    QByteArray remote;
    int state = 0;
    uid_t uid = 0;
    QByteArray inode;
};

// The row of the socket with these two ends in this state.
std::optional<SocketRow> findRow(
    const QByteArray &table, const QByteArray &local, const QByteArray &remote, int state)
{
    const QList<QByteArray> lines = table.split('\n');
    // The first line is the header.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines[i].simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        if (columns.size() <= 9 || columns[1] != local || (!remote.isEmpty() && columns[2] != remote)) {
            continue;
        }
        bool stateRead = false;
        bool uidRead = false;
        SocketRow row {columns[1], columns[2], columns[3].toInt(&stateRead, 16),
            static_cast<uid_t>(columns[7].toUInt(&uidRead)), columns[9]};
        if (stateRead && uidRead && row.state == state) {
            return row;
        }
    }
    return std::nullopt;
}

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

} // namespace

bool peerIsExpected(const ExpectedPeer &expected, quint16 serverPort, quint16 peerPort)
{
    // Every socket's owner is shown to every user here; procfs gives no size, so it is read
    // to its end.
    QFile file(QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return peerIsExpected(expected, serverPort, peerPort, file.readAll());
}

bool peerIsExpected(
    const ExpectedPeer &expected, quint16 serverPort, quint16 peerPort, const QByteArray &table)
{
    const auto peer = findRow(table, loopbackEndpoint(peerPort), loopbackEndpoint(serverPort), kEstablished);
    if (!peer) {
        return false;
    }
    if (expected.pid) {
        return holdsSocket(QString::number(*expected.pid), peer->inode);
    }
    if (!expected.executable) {
        return false;
    }
    // Only the helper's own user, or the client's, may run the helper's core.
    const auto helper = findRow(table, loopbackEndpoint(expected.helperPort), {}, kListening);
    const uid_t own = ::geteuid();
    const bool helpersUser = helper && peer->uid == helper->uid;
    if (const auto program = socketOwnerProgram(peer->inode)) {
        return (helpersUser || peer->uid == own) && canonical(*program) == canonical(*expected.executable);
    }
    // Hidden from this user: a process of the client's own user never is, so it is not the
    // core; another user's is taken only as the helper's.
    return helpersUser && peer->uid != own;
}

#elif defined(Q_OS_WIN)

// The system's table of connections names the owner of every connection, whoever runs it.
bool peerIsExpected(const ExpectedPeer &expected, quint16 serverPort, quint16 peerPort)
{
    return platform::loopbackPeerIsExpected(serverPort, peerPort, expected.pid, expected.executable);
}

#else

// Elsewhere the owner of a loopback connection is not looked up: only the timing (a start waits)
// and the single live link guard the port.
bool peerIsExpected(const ExpectedPeer &expected, quint16, quint16)
{
    return expected.pid || expected.executable;
}

#endif

} // namespace vantrel::corelink
