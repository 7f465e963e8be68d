#include "platform/desktop/SingleInstanceLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include "win32/Win32Layer.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace vantrel::platform {

namespace {

constexpr QByteArrayView kActivate = "activate\n";
constexpr QByteArrayView kConfirm = "ok\n";
// A peer that says nothing useful is dropped after this long.
constexpr int kPeerTimeoutMs = 5000;

// Derived from the lock file, so two data directories (a test's, a second
// profile's) never reach each other's holder.
QString serverName(const QString &lockPath)
{
    const QByteArray digest
        = QCryptographicHash::hash(lockPath.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    const QString hashed = u"Vantrel-" + QString::fromLatin1(digest);
#ifdef Q_OS_WIN
    return hashed;
#else
    // A socket beside the lock lives in the user's own folder, out of reach
    // of other users; only a path too long for a socket address falls back
    // to the temporary folder.
    const QString beside = QFileInfo(lockPath).dir().filePath(QStringLiteral("Vantrel.socket"));
    if (QFile::encodeName(beside).size() < 100) {
        return beside;
    }
    return QDir::temp().filePath(hashed);
#endif
}

} // namespace

SingleInstanceLock::SingleInstanceLock(const AppPath &paths, QObject *parent)
    : QObject(parent)
    , m_paths(paths)
{
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_server != nullptr) {
        m_server->close();
    }
#ifdef Q_OS_WIN
    win32::closeHandle(m_handle);
#else
    if (m_fd >= 0) {
        ::close(m_fd);
    }
#endif
}

bool SingleInstanceLock::acquire()
{
    QString lockPath;
    try {
        lockPath = m_paths.lockFilePath();
    } catch (const PathError &) {
        return false;
    }
#ifdef Q_OS_WIN
    const auto handle = win32::lockFileExclusively(QDir::toNativeSeparators(lockPath).toStdWString());
    if (!handle) {
        return false;
    }
    m_handle = *handle;
#else
    // flock rather than fcntl: its lock belongs to the open file, so a second
    // open in this same process is refused like another process's. O_CLOEXEC
    // keeps the programs the client starts from inheriting the lock and
    // holding it after the client has ended.
    const int fd
        = ::open(QFile::encodeName(lockPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
#endif
    listen(lockPath);
    return true;
}

void SingleInstanceLock::listen(const QString &lockPath)
{
    const QString name = serverName(lockPath);
    // Whatever answers under this name now was left by a holder that died:
    // the lock is ours.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceLock::takeConnection);
    // Without the server the lock still holds; later starts just end without
    // being able to bring the window forward.
    m_server->listen(name);
}

void SingleInstanceLock::takeConnection()
{
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        QTimer::singleShot(kPeerTimeoutMs, peer, [peer] { peer->abort(); });
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (peer->bytesAvailable() < kActivate.size()) {
                return;
            }
            const QByteArray request = peer->read(kActivate.size());
            if (request != kActivate) {
                peer->abort();
                return;
            }
            peer->write(kConfirm.data(), kConfirm.size());
            peer->disconnectFromServer();
            emit activationRequested();
        });
    }
}

bool SingleInstanceLock::handOver(int timeoutMs) const
{
    QString lockPath;
    try {
        lockPath = m_paths.lockFilePath();
    } catch (const PathError &) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(serverName(lockPath));
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(kActivate.data(), kActivate.size());
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    QByteArray answer;
    while (answer.size() < kConfirm.size() && socket.waitForReadyRead(timeoutMs)) {
        answer += socket.readAll();
    }
    answer += socket.readAll();
    return answer.startsWith(kConfirm.toByteArray());
}

} // namespace vantrel::platform
