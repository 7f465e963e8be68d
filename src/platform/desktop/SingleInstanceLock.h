#pragma once

#include "platform/AppPath.h"

#include <QObject>
#include <QString>

class QLocalServer;

namespace vantrel::platform {

// One client per user: the process that holds an exclusive lock on
// "Vantrel.lock" is the client; a later start hands its request to that
// process (bring the window forward) and ends.
class SingleInstanceLock final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstanceLock)
public:
    explicit SingleInstanceLock(const AppPath &paths, QObject *parent = nullptr);
    // The lock ends with the process however it ends; releasing it here only
    // matters to tests that take it again in the same process.
    ~SingleInstanceLock() override;

    // True when this process now holds the lock, false on any failure. The
    // holder also starts taking hand-overs from later starts.
    bool acquire();
    // Asks the holder to bring its window forward. True once the holder has
    // confirmed; a holder that is stuck or gone answers false in time.
    bool handOver(int timeoutMs = 3000) const;

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    void listen(const QString &lockPath);
    void takeConnection();

    const AppPath &m_paths;
    QLocalServer *m_server = nullptr;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace vantrel::platform
