#include "platform/desktop/windows/WindowsSessionEnd.h"

#include "win32/Win32Layer.h"

#include <QEventLoop>
#include <QTimer>

namespace vantrel::platform {

WindowsSessionEnd::WindowsSessionEnd(WindowExtManager &manager, std::chrono::milliseconds limit)
    : m_manager(manager)
    , m_limit(limit)
    , m_watcher(std::make_unique<win32::SessionWatcher>(
          win32::SessionWatcher::Handlers {.endSession = [this] { endSession(); },
              .taskbarCreated = [this] { m_manager.handleMethodCall(QStringLiteral("taskbarCreated")); }}))
{
}

WindowsSessionEnd::~WindowsSessionEnd() = default;

void WindowsSessionEnd::endSession()
{
    QEventLoop waiting;
    QTimer::singleShot(m_limit, &waiting, &QEventLoop::quit);
    m_manager.handleMethodCall(QStringLiteral("shouldTerminate"));
    // The exit ends every running loop, this one included.
    waiting.exec();
}

} // namespace vantrel::platform
