#pragma once

#include "platform/desktop/WindowExtManager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <chrono>

namespace vantrel::platform {

// The orderly exit that the end of the session starts, and the wait for it
// inside the end-of-session message.
//
// The wait runs the thread's events itself rather than in an event loop of its
// own: once the application has been asked to quit, a loop's exec returns at
// once, and at the end of the session the toolkit asks it to quit whenever no
// window of the client is visible (the client in the tray).
class SessionEndHold final {
public:
    explicit SessionEndHold(WindowExtManager &manager)
        : m_manager(manager)
    {
    }

    void begin() { m_manager.handleMethodCall(QStringLiteral("shouldTerminate")); }
    // Told by the exit's last step, which ends the process.
    void exitFinished() { m_finished = true; }
    bool finished() const { return m_finished; }

    // Runs the thread's events, waiting for them, for at most `limit`.
    static void runEvents(std::chrono::milliseconds limit)
    {
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(limit);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

    // Starts the exit and waits until it has finished or `limit` has passed;
    // whether it finished.
    bool hold(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        begin();
        while (!m_finished) {
            const auto left
                = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            runEvents(left);
        }
        return m_finished;
    }

private:
    WindowExtManager &m_manager;
    bool m_finished = false;
};

} // namespace vantrel::platform
