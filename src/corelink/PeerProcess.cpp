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

// The inode of the peer's end of the connection: its local end is the peer port and its remote
// end the server port.
std::optional<QByteArray> peerSocketInode(quint16 serverPort, quint16 peerPort)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray local = loopbackEndpoint(peerPort);
    const QByteArray remote = loopbackEndpoint(serverPort);
    table.readLine(); // header
    while (!table.atEnd()) {
        const QList<QByteArray> columns = table.readLine().simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        if (columns.size() > 9 && columns[1] == local && columns[2] == remote) {
            return columns[9];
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

QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

} // namespace

bool peerIsExpected(const ExpectedPeer &expected, quint16 serverPort, quint16 peerPort)
{
    const auto inode = peerSocketInode(serverPort, peerPort);
    if (expected.pid) {
        return inode && holdsSocket(QString::number(*expected.pid), *inode);
    }
    if (expected.executable) {
        if (!inode) {
            return true;
        }
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &pid : pids) {
            bool number = false;
            pid.toLongLong(&number);
            if (number && holdsSocket(pid, *inode)) {
                const QString exe = QString::fromStdString(readLink("/proc/" + pid.toStdString() + "/exe"));
                return exe.isEmpty() || canonical(exe) == canonical(*expected.executable);
            }
        }
        return true;
    }
    return false;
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
