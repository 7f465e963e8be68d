#include "platform/desktop/HidKeyTable.h"

#include "platform/keys/HidKeyTable.h"

namespace vantrel::platform {

std::optional<int> linuxKeyCode(std::uint32_t usage)
{
    const keys::HidKey *key = keys::findByUsage(usage);
    return key != nullptr ? std::optional<int>(key->evdev) : std::nullopt;
}

std::optional<int> x11KeyCode(std::uint32_t usage)
{
    const auto code = linuxKeyCode(usage);
    return code ? std::optional<int>(*code + 8) : std::nullopt;
}

std::optional<int> windowsVirtualKey(std::uint32_t usage)
{
    const keys::HidKey *key = keys::findByUsage(usage);
    return key != nullptr ? std::optional<int>(key->windowsVirtualKey) : std::nullopt;
}

} // namespace vantrel::platform
