#include "platform/desktop/RecordingHotKeys.h"

#include "platform/desktop/HidKeyTable.h"

namespace vantrel::platform {

RecordingHotKeys::RecordingHotKeys(async::Clock &clock, async::Duration latency)
    : m_clock(clock)
    , m_latency(latency)
{
}

QCoro::Task<void> RecordingHotKeys::registerHotKey(HotKey key, KeyDown keyDown)
{
    m_calls << QStringLiteral("register ") + QString::number(key.usage, 16);
    if (m_latency.count() > 0) {
        co_await m_clock.sleep(m_latency);
    }
    if (m_refused.contains(key.usage)) {
        throw HotKeyError("the key combination is held by another program");
    }
    if (key.modifiers.contains(model::KeyboardModifier::fn)) {
        throw HotKeyError("the fn modifier cannot be grabbed");
    }
    if (!linuxKeyCode(key.usage)) {
        throw HotKeyError("no key code for the usage");
    }
    m_registered.push_back(Registration {std::move(key), std::move(keyDown)});
}

QCoro::Task<void> RecordingHotKeys::unregisterAll()
{
    m_calls << QStringLiteral("unregisterAll");
    if (m_latency.count() > 0) {
        co_await m_clock.sleep(m_latency);
    }
    m_registered.clear();
}

bool RecordingHotKeys::press(std::uint32_t usage)
{
    bool found = false;
    // A copy: a key-down may change the registrations.
    const auto registrations = m_registered;
    for (const Registration &registration : registrations) {
        if (registration.key.usage == usage && registration.keyDown) {
            found = true;
            registration.keyDown();
        }
    }
    return found;
}

} // namespace vantrel::platform
