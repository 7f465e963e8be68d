#pragma once

#include "platform/desktop/WindowExtManager.h"

#include <QObject>

class QSocketNotifier;

namespace vantrel::platform {

// SIGTERM and SIGINT as the system's request that the client end: the signal
// handler only writes a byte to a pipe, and the event loop turns each byte
// into one "shouldTerminate" for the listeners. One instance at a time; the
// previous handlers come back when it goes.
class TerminationSignals final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)
public:
    // Throws std::runtime_error when the pipe cannot be made or another
    // instance is active.
    explicit TerminationSignals(WindowExtManager &manager, QObject *parent = nullptr);
    ~TerminationSignals() override;

private:
    void drain();

    WindowExtManager &m_manager;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace vantrel::platform
