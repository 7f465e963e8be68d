#pragma once

#include "platform/desktop/GlobalHotKeys.h"

#include <QAbstractNativeEventFilter>

#include <optional>
#include <vector>

struct xcb_connection_t;

namespace vantrel::platform {

// System-wide hotkeys on X11: a passive grab of each combination on the root
// window, repeated with Num Lock and Caps Lock on so that the state of
// either lock does not swallow the key. A combination another client grabbed
// first is refused by the server.
class XcbHotKeys final : public GlobalHotKeys, private QAbstractNativeEventFilter {
public:
    // `connection` stays the caller's. With `filterQtEvents` the key presses
    // are taken from the application's event stream, which must then be read
    // from the same connection.
    XcbHotKeys(xcb_connection_t *connection, std::uint32_t rootWindow, bool filterQtEvents);
    ~XcbHotKeys() override;

    QCoro::Task<void> registerHotKey(HotKey key, KeyDown keyDown) override;
    QCoro::Task<void> unregisterAll() override;

    // A raw event from the X server; true when it was the press of one of ours.
    bool handleEvent(const void *xcbEvent);

    // The core X modifier mask of a set of modifiers; none when one of them
    // cannot be grabbed.
    static std::optional<std::uint16_t> modifierMask(const QList<model::KeyboardModifier> &modifiers);

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void ungrab(std::uint8_t keycode, std::uint16_t mask);
    // Returns once the server has carried out every request sent so far.
    void settle();

    struct Grab {
        QString id;
        std::uint8_t keycode = 0;
        std::uint16_t mask = 0;
        KeyDown keyDown;
    };
    xcb_connection_t *m_connection;
    std::uint32_t m_root;
    bool m_filtering;
    std::vector<Grab> m_grabs;
};

} // namespace vantrel::platform
