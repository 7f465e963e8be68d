#include "platform/desktop/windows/WindowsHotKeys.h"

#include "platform/desktop/HidKeyTable.h"

#include <QCoreApplication>

#include "win32/Win32Layer.h"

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
        win32::unregisterThreadHotKey(entry.first);
    }
}

std::optional<unsigned> WindowsHotKeys::modifierFlags(const QList<model::KeyboardModifier> &modifiers)
{
    unsigned flags = 0;
    for (const model::KeyboardModifier modifier : modifiers) {
        switch (modifier) {
        case model::KeyboardModifier::alt:
            flags |= win32::hotKeyAlt;
            break;
        case model::KeyboardModifier::control:
            flags |= win32::hotKeyControl;
            break;
        case model::KeyboardModifier::meta:
            flags |= win32::hotKeyWin;
            break;
        case model::KeyboardModifier::shift:
            flags |= win32::hotKeyShift;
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
    switch (win32::registerThreadHotKey(id, *flags, unsigned(*virtualKey))) {
    case win32::HotKeyResult::registered:
        break;
    case win32::HotKeyResult::taken:
        throw HotKeyError("the key combination is held by another program");
    case win32::HotKeyResult::failed:
        throw HotKeyError("the system refused the key combination");
    }
    m_registered.emplace(id, std::move(keyDown));
    co_return;
}

QCoro::Task<void> WindowsHotKeys::unregisterAll()
{
    for (const auto &entry : m_registered) {
        win32::unregisterThreadHotKey(entry.first);
    }
    m_registered.clear();
    co_return;
}

bool WindowsHotKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "windows_dispatcher_MSG" && eventType != "windows_generic_MSG") {
        return false;
    }
    const std::optional<int> id = win32::hotKeyId(message);
    if (!id) {
        return false;
    }
    const auto found = m_registered.find(*id);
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
