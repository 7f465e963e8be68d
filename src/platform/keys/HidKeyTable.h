#pragma once

#include <cstdint>
#include <optional>

namespace vantrel::platform::keys {

// Hotkeys are stored by physical key as USB HID usages (page << 16 | usage,
// keyboard page 7). One row per key we know, with the code each desktop
// gives that key.
struct HidKey {
    std::uint16_t usage; // on the keyboard page
    std::uint16_t evdev; // the Linux input-event code
    std::uint16_t windowsVirtualKey;
    // The set-1 scan code with 0x100 for the keys that arrive behind an E0
    // prefix, which is how Windows (and Qt on it) reports them.
    std::uint16_t windowsScanCode;
};

constexpr std::uint32_t kKeyboardPage = 0x0007;
constexpr std::uint32_t keyboardUsage(std::uint16_t usage)
{
    return kKeyboardPage << 16 | usage;
}

// The row of a full usage; none off the keyboard page or off the table.
const HidKey *findByUsage(std::uint32_t usage);
const HidKey *findByEvdev(int code);
const HidKey *findByWindowsScanCode(int code);

} // namespace vantrel::platform::keys
