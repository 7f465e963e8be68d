#pragma once

#include <cstdint>
#include <optional>

namespace vantrel::platform {

// Hotkeys are stored by physical key as USB HID usages (page << 16 | usage,
// keyboard page 7); each desktop wants its own code for the key.

// The Linux input-event code of the key; an X server on evdev numbers its
// keys 8 above it.
std::optional<int> linuxKeyCode(std::uint32_t usage);
std::optional<int> x11KeyCode(std::uint32_t usage);
// The Windows virtual-key code.
std::optional<int> windowsVirtualKey(std::uint32_t usage);

} // namespace vantrel::platform
