#pragma once

#include "model/Enums.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace vantrel::platform {

// A system-wide key combination: the physical key as a USB HID usage and the
// modifiers that must be held with it.
struct HotKey {
    QString id;
    std::uint32_t usage = 0;
    QList<model::KeyboardModifier> modifiers;
};

// The system refused a combination: another program holds it, the key has
// no code on this desktop, or a modifier cannot be grabbed (fn never can: it
// never reaches the system).
class HotKeyError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The desktop's system-wide hotkeys: a key-down anywhere reaches the handler
// of its registration, whichever window has the focus.
class GlobalHotKeys {
public:
    using KeyDown = std::function<void()>;

    GlobalHotKeys() = default;
    GlobalHotKeys(const GlobalHotKeys &) = delete;
    GlobalHotKeys &operator=(const GlobalHotKeys &) = delete;
    virtual ~GlobalHotKeys() = default;

    // Throws HotKeyError when the combination cannot be had.
    virtual QCoro::Task<void> registerHotKey(HotKey key, KeyDown keyDown) = 0;
    // Completes once the combinations are free for other programs to take.
    virtual QCoro::Task<void> unregisterAll() = 0;
};

// The desktop's own hotkeys: X11 through the application's X connection,
// Windows through its message queue; none where the desktop offers no
// system-wide grab (Wayland, the offscreen platform).
std::unique_ptr<GlobalHotKeys> makePlatformHotKeys();

} // namespace vantrel::platform
