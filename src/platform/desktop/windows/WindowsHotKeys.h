#pragma once

#include "platform/desktop/GlobalHotKeys.h"

#include <QAbstractNativeEventFilter>

#include <map>
#include <optional>

namespace vantrel::platform {

// System-wide hotkeys on Windows: RegisterHotKey on the interface thread's
// queue, WM_HOTKEY read through the application's native event filter.
// Caps Lock cannot take part in a Windows hotkey, nor can fn.
class WindowsHotKeys final : public GlobalHotKeys, private QAbstractNativeEventFilter {
public:
    WindowsHotKeys();
    ~WindowsHotKeys() override;

    QCoro::Task<void> registerHotKey(HotKey key, KeyDown keyDown) override;
    QCoro::Task<void> unregisterAll() override;

    // The layer's modifier bits; none for a modifier Windows cannot use.
    static std::optional<unsigned> modifierFlags(const QList<model::KeyboardModifier> &modifiers);

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    int m_nextId = 1;
    std::map<int, KeyDown> m_registered;
};

} // namespace vantrel::platform
