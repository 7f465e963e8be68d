#pragma once

#include "platform/desktop/WindowExtManager.h"
#include "win32/ExitHold.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <chrono>

namespace vantrel::platform {

// The orderly exit that the end of the session starts ("shouldTerminate"), and the wait for it
// inside the end-of-session message that the client runs for every window the system asks.
//
// The wait runs the thread's events itself rather than in an event loop of its own: once the
// application has been asked to quit, a loop's exec returns at once, and at the end of the
// session the toolkit asks it to quit whenever no window of the client is visible (the client in
// the tray).
class SessionEndHold final {
public:
    explicit SessionEndHold(WindowExtManager &manager)
        : m_hold({.beginExit = [&manager] { manager.handleMethodCall(QStringLiteral("shouldTerminate")); },
            .exitDone = [this] { return m_finished; },
            .runEvents = &runEvents})
    {
    }
    SessionEndHold(const SessionEndHold &) = delete;
    SessionEndHold &operator=(const SessionEndHold &) = delete;

    // Told by the exit's last step, which ends the process.
    void exitFinished() { m_finished = true; }

    // Starts the exit on the first call and waits until it has finished or `limit` has passed
    // since then; a later call waits for the same end. Whether it finished.
    bool hold(std::chrono::milliseconds limit) { return m_hold.hold(limit); }

private:
    // Runs the thread's events, waiting for them, for at most `limit`.
    static void runEvents(std::chrono::milliseconds limit)
    {
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(limit);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

    bool m_finished = false;
    win32::ExitHold m_hold;
};

} // namespace vantrel::platform
