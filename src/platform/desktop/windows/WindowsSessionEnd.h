#pragma once

#include "platform/desktop/WindowExtManager.h"

#include <chrono>
#include <memory>

namespace vantrel::win32 {
class SessionWatcher;
}

namespace vantrel::platform {

// The end of the Windows session (log-off, restart, shutdown) as
// "shouldTerminate", and a new taskbar as "taskbarCreated". The system ends
// the process soon after the end-of-session message returns, so the message
// is held, with the event loop running, until the orderly exit has ended the
// loop or `limit` has passed.
class WindowsSessionEnd final {
public:
    explicit WindowsSessionEnd(
        WindowExtManager &manager, std::chrono::milliseconds limit = std::chrono::milliseconds(4500));
    ~WindowsSessionEnd();
    WindowsSessionEnd(const WindowsSessionEnd &) = delete;
    WindowsSessionEnd &operator=(const WindowsSessionEnd &) = delete;

private:
    void endSession();

    WindowExtManager &m_manager;
    std::chrono::milliseconds m_limit;
    std::unique_ptr<win32::SessionWatcher> m_watcher;
};

} // namespace vantrel::platform
