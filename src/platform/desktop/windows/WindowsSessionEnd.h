#pragma once

#include "platform/desktop/WindowExtManager.h"
#include "platform/desktop/windows/SessionEndHold.h"

#include <QAbstractNativeEventFilter>

#include <chrono>
#include <memory>

namespace vantrel::win32 {
class SessionWatcher;
}

namespace vantrel::platform {

// The end of the Windows session (log-off, restart, shutdown) as
// "shouldTerminate", and a new taskbar as "taskbarCreated". The system ends
// the process soon after the end-of-session message returns, so the message
// is held, with the thread's events running, until the orderly exit has told
// `exitFinished` or `limit` has passed. The messages of the client's own
// windows are taken before the toolkit sees them: it would quit the
// application on them, which ends its event loops but not the exit.
//
// Throws when the system refuses the hidden window that the end is told to.
class WindowsSessionEnd final : private QAbstractNativeEventFilter {
public:
    explicit WindowsSessionEnd(
        WindowExtManager &manager, std::chrono::milliseconds limit = std::chrono::milliseconds(4500));
    ~WindowsSessionEnd() override;
    WindowsSessionEnd(const WindowsSessionEnd &) = delete;
    WindowsSessionEnd &operator=(const WindowsSessionEnd &) = delete;

    void exitFinished() { m_hold.exitFinished(); }

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    SessionEndHold m_hold;
    std::unique_ptr<win32::SessionWatcher> m_watcher;
};

} // namespace vantrel::platform
