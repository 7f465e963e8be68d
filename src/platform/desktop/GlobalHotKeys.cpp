#include "platform/desktop/GlobalHotKeys.h"

#include <QGuiApplication>

#ifdef Q_OS_WIN
#include "platform/desktop/windows/WindowsHotKeys.h"
#else
#include "platform/desktop/XcbHotKeys.h"

#include <xcb/xcb.h>
#endif

namespace vantrel::platform {

std::unique_ptr<GlobalHotKeys> makePlatformHotKeys()
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsHotKeys>();
#else
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (application == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto *x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return nullptr;
    }
    xcb_connection_t *connection = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr) {
        return nullptr;
    }
    return std::make_unique<XcbHotKeys>(connection, screen->root, true);
#endif
}

} // namespace vantrel::platform
