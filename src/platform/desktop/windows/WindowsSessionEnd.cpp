#include "platform/desktop/windows/WindowsSessionEnd.h"

#include "win32/Win32Layer.h"

#include <QCoreApplication>

namespace vantrel::platform {

WindowsSessionEnd::WindowsSessionEnd(WindowExtManager &manager, std::chrono::milliseconds limit)
    : m_hold(manager)
    , m_watcher(std::make_unique<win32::SessionWatcher>(
          win32::SessionWatcher::Handlers {.holdExit = [this, limit] { m_hold.hold(limit); },
              .taskbarCreated = [&manager] { manager.handleMethodCall(QStringLiteral("taskbarCreated")); }}))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowsSessionEnd::~WindowsSessionEnd()
{
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool WindowsSessionEnd::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG") {
        return false;
    }
    const auto answer = m_watcher->take(message);
    if (!answer) {
        return false;
    }
    if (result != nullptr) {
        *result = *answer;
    }
    return true;
}

} // namespace vantrel::platform
