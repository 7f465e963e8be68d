#pragma once

#include <cstdint>
#include <optional>

class QKeyEvent;

namespace vantrel::platform::keys {

// Which physical key a key event came from, as a USB HID usage. The native
// code names the key whatever the layout; events that carry none (the
// offscreen platform, synthesised input) fall back to Qt's key, read as the
// US layout. An Fn key never reaches the application, so it is never named.

// An X server's key code: evdev's code plus 8.
std::optional<std::uint32_t> usageOfX11KeyCode(int code);
// The scan code Qt reports on Windows: 0x100 marks the E0-prefixed keys.
std::optional<std::uint32_t> usageOfWindowsScanCode(int code);
// A Qt::Key, with the keypad flag of its event.
std::optional<std::uint32_t> usageOfQtKey(int key, bool keypad = false);

std::optional<std::uint32_t> usageOf(const QKeyEvent &event);

} // namespace vantrel::platform::keys
