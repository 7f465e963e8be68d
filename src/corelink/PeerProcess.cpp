#include "corelink/PeerProcess.h"

#include <QDir>
#include <QFileInfo>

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

} // namespace

bool peerIsExpected(const ExpectedPeer &expected, quint16 serverPort, quint16 peerPort)
{
    const QByteArray table = platform::readSocketTable();
    return !table.isEmpty() && peerIsExpected(expected, serverPort, peerPort, table);
}

bool peerIsExpected(
    const ExpectedPeer &expected, quint16 serverPort, quint16 peerPort, const QByteArray &table)
{
    using platform::loopbackEndpoint;
    const auto peer = platform::findSocketRow(
        table, loopbackEndpoint(peerPort), loopbackEndpoint(serverPort), platform::kSocketEstablished);
    if (!peer) {
        return false;
    }
    if (expected.pid) {
        return holdsSocket(QString::number(*expected.pid), peer->inode);
    }
    if (!expected.executable) {
        return false;
    }
    // A helper of the client's own user runs its core as that user, whose programs the client
    // may read; only a helper of root's runs one that may be hidden. A listener of anyone else
    // took a free port and is no helper, so its user's processes are nobody's core.
    const auto helper = platform::loopbackListenerOwner(table, expected.helperPort);
    const uid_t own = ::geteuid();
    const bool rootHelpersCore = helper == uid_t(0) && peer->uid == 0;
    if (const auto program = socketOwnerProgram(peer->inode)) {
        return (rootHelpersCore || peer->uid == own)
            && canonical(*program) == canonical(*expected.executable);
    }
    // Hidden from this user: a process of the client's own user never is, so it is not the core.
    return rootHelpersCore && peer->uid != own;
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
