#include "platform/desktop/windows/WindowsSessionEnd.h"

#include "win32/Win32Layer.h"

#include <QCoreApplication>

namespace vantrel::platform {

WindowsSessionEnd::WindowsSessionEnd(WindowExtManager &manager, std::chrono::milliseconds limit)
    : m_hold(manager)
    , m_watcher(std::make_unique<win32::SessionWatcher>(
          win32::SessionWatcher::Handlers {.beginExit = [this] { m_hold.begin(); },
              .exitDone = [this] { return m_hold.finished(); },
              .runEvents = &SessionEndHold::runEvents,
              .taskbarCreated = [&manager] { manager.handleMethodCall(QStringLiteral("taskbarCreated")); }},
          limit))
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
