#include "platform/desktop/windows/WindowsHotKeys.h"

#include "platform/desktop/HidKeyTable.h"

#include <QCoreApplication>

#include <windows.h>

namespace vantrel::platform {

WindowsHotKeys::WindowsHotKeys()
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowsHotKeys::~WindowsHotKeys()
{
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    for (const auto &entry : m_registered) {
        UnregisterHotKey(nullptr, entry.first);
    }
}

std::optional<unsigned> WindowsHotKeys::modifierFlags(const QList<model::KeyboardModifier> &modifiers)
{
    unsigned flags = MOD_NOREPEAT;
    for (const model::KeyboardModifier modifier : modifiers) {
        switch (modifier) {
        case model::KeyboardModifier::alt:
            flags |= MOD_ALT;
            break;
        case model::KeyboardModifier::control:
            flags |= MOD_CONTROL;
            break;
        case model::KeyboardModifier::meta:
            flags |= MOD_WIN;
            break;
        case model::KeyboardModifier::shift:
            flags |= MOD_SHIFT;
            break;
        case model::KeyboardModifier::capsLock:
        case model::KeyboardModifier::fn:
            return std::nullopt;
        }
    }
    return flags;
}

QCoro::Task<void> WindowsHotKeys::registerHotKey(HotKey key, KeyDown keyDown)
{
    const std::optional<int> virtualKey = windowsVirtualKey(key.usage);
    if (!virtualKey) {
        throw HotKeyError("no key code for the usage");
    }
    const std::optional<unsigned> flags = modifierFlags(key.modifiers);
    if (!flags) {
        throw HotKeyError("the modifier cannot take part in a hotkey");
    }
    const int id = m_nextId++;
    if (!RegisterHotKey(nullptr, id, *flags, UINT(*virtualKey))) {
        throw HotKeyError("the key combination is held by another program");
    }
    m_registered.emplace(id, std::move(keyDown));
    co_return;
}

QCoro::Task<void> WindowsHotKeys::unregisterAll()
{
    for (const auto &entry : m_registered) {
        UnregisterHotKey(nullptr, entry.first);
    }
    m_registered.clear();
    co_return;
}

bool WindowsHotKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "windows_dispatcher_MSG" && eventType != "windows_generic_MSG") {
        return false;
    }
    const auto *msg = static_cast<const MSG *>(message);
    if (msg->message != WM_HOTKEY) {
        return false;
    }
    const auto found = m_registered.find(int(msg->wParam));
    if (found == m_registered.end()) {
        return false;
    }
    // A copy: the handler may unregister everything.
    const KeyDown keyDown = found->second;
    if (keyDown) {
        keyDown();
    }
    return true;
}

} // namespace vantrel::platform
