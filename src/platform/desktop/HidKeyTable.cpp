#include "platform/desktop/HidKeyTable.h"

#include <algorithm>
#include <array>

namespace vantrel::platform {

namespace {

struct HidKey {
    std::uint16_t usage; // on the keyboard page
    std::uint16_t evdev;
    std::uint16_t windows;
};

constexpr std::uint32_t kKeyboardPage = 0x0007;

// Keyboard-page usages with both codes, sorted by usage.
constexpr std::array kHidKeys = {
    HidKey {0x04, 30, 0x41}, // A
    HidKey {0x05, 48, 0x42}, HidKey {0x06, 46, 0x43}, HidKey {0x07, 32, 0x44}, HidKey {0x08, 18, 0x45},
    HidKey {0x09, 33, 0x46}, HidKey {0x0a, 34, 0x47}, HidKey {0x0b, 35, 0x48}, HidKey {0x0c, 23, 0x49},
    HidKey {0x0d, 36, 0x4a}, HidKey {0x0e, 37, 0x4b}, HidKey {0x0f, 38, 0x4c}, HidKey {0x10, 50, 0x4d},
    HidKey {0x11, 49, 0x4e}, HidKey {0x12, 24, 0x4f}, HidKey {0x13, 25, 0x50}, HidKey {0x14, 16, 0x51},
    HidKey {0x15, 19, 0x52}, HidKey {0x16, 31, 0x53}, HidKey {0x17, 20, 0x54}, HidKey {0x18, 22, 0x55},
    HidKey {0x19, 47, 0x56}, HidKey {0x1a, 17, 0x57}, HidKey {0x1b, 45, 0x58}, HidKey {0x1c, 21, 0x59},
    HidKey {0x1d, 44, 0x5a}, // Z
    HidKey {0x1e, 2, 0x31}, // 1
    HidKey {0x1f, 3, 0x32}, HidKey {0x20, 4, 0x33}, HidKey {0x21, 5, 0x34}, HidKey {0x22, 6, 0x35},
    HidKey {0x23, 7, 0x36}, HidKey {0x24, 8, 0x37}, HidKey {0x25, 9, 0x38}, HidKey {0x26, 10, 0x39},
    HidKey {0x27, 11, 0x30}, // 0
    HidKey {0x28, 28, 0x0d}, // Enter
    HidKey {0x29, 1, 0x1b}, // Escape
    HidKey {0x2a, 14, 0x08}, // Backspace
    HidKey {0x2b, 15, 0x09}, // Tab
    HidKey {0x2c, 57, 0x20}, // Space
    HidKey {0x2d, 12, 0xbd}, // -
    HidKey {0x2e, 13, 0xbb}, // =
    HidKey {0x2f, 26, 0xdb}, // [
    HidKey {0x30, 27, 0xdd}, // ]
    HidKey {0x31, 43, 0xdc}, // backslash
    HidKey {0x33, 39, 0xba}, // ;
    HidKey {0x34, 40, 0xde}, // '
    HidKey {0x35, 41, 0xc0}, // `
    HidKey {0x36, 51, 0xbc}, // ,
    HidKey {0x37, 52, 0xbe}, // .
    HidKey {0x38, 53, 0xbf}, // /
    HidKey {0x39, 58, 0x14}, // Caps Lock
    HidKey {0x3a, 59, 0x70}, // F1
    HidKey {0x3b, 60, 0x71}, HidKey {0x3c, 61, 0x72}, HidKey {0x3d, 62, 0x73}, HidKey {0x3e, 63, 0x74},
    HidKey {0x3f, 64, 0x75}, HidKey {0x40, 65, 0x76}, HidKey {0x41, 66, 0x77}, HidKey {0x42, 67, 0x78},
    HidKey {0x43, 68, 0x79}, // F10
    HidKey {0x44, 87, 0x7a}, // F11
    HidKey {0x45, 88, 0x7b}, // F12
    HidKey {0x46, 99, 0x2c}, // Print Screen
    HidKey {0x47, 70, 0x91}, // Scroll Lock
    HidKey {0x48, 119, 0x13}, // Pause
    HidKey {0x49, 110, 0x2d}, // Insert
    HidKey {0x4a, 102, 0x24}, // Home
    HidKey {0x4b, 104, 0x21}, // Page Up
    HidKey {0x4c, 111, 0x2e}, // Delete
    HidKey {0x4d, 107, 0x23}, // End
    HidKey {0x4e, 109, 0x22}, // Page Down
    HidKey {0x4f, 106, 0x27}, // Right
    HidKey {0x50, 105, 0x25}, // Left
    HidKey {0x51, 108, 0x28}, // Down
    HidKey {0x52, 103, 0x26}, // Up
    HidKey {0x53, 69, 0x90}, // Num Lock
    HidKey {0x54, 98, 0x6f}, // keypad /
    HidKey {0x55, 55, 0x6a}, // keypad *
    HidKey {0x56, 74, 0x6d}, // keypad -
    HidKey {0x57, 78, 0x6b}, // keypad +
    HidKey {0x58, 96, 0x0d}, // keypad Enter
    HidKey {0x59, 79, 0x61}, // keypad 1
    HidKey {0x5a, 80, 0x62}, HidKey {0x5b, 81, 0x63}, HidKey {0x5c, 75, 0x64}, HidKey {0x5d, 76, 0x65},
    HidKey {0x5e, 77, 0x66}, HidKey {0x5f, 71, 0x67}, HidKey {0x60, 72, 0x68},
    HidKey {0x61, 73, 0x69}, // keypad 9
    HidKey {0x62, 82, 0x60}, // keypad 0
    HidKey {0x63, 83, 0x6e}, // keypad .
    HidKey {0x64, 86, 0xe2}, // the key beside left Shift on ISO boards
    HidKey {0x65, 127, 0x5d}, // Context Menu
    HidKey {0x67, 117, 0x92}, // keypad =
    HidKey {0x68, 183, 0x7c}, // F13
    HidKey {0x69, 184, 0x7d}, HidKey {0x6a, 185, 0x7e}, HidKey {0x6b, 186, 0x7f}, HidKey {0x6c, 187, 0x80},
    HidKey {0x6d, 188, 0x81}, HidKey {0x6e, 189, 0x82}, HidKey {0x6f, 190, 0x83}, HidKey {0x70, 191, 0x84},
    HidKey {0x71, 192, 0x85}, HidKey {0x72, 193, 0x86}, HidKey {0x73, 194, 0x87}, // F24
};

static_assert(std::is_sorted(
    kHidKeys.begin(), kHidKeys.end(), [](const HidKey &a, const HidKey &b) { return a.usage < b.usage; }));

const HidKey *findHidKey(std::uint32_t usage)
{
    if ((usage >> 16) != kKeyboardPage) {
        return nullptr;
    }
    const auto code = std::uint16_t(usage & 0xffff);
    const auto *found = std::lower_bound(kHidKeys.begin(), kHidKeys.end(), code,
        [](const HidKey &key, std::uint16_t value) { return key.usage < value; });
    return found != kHidKeys.end() && found->usage == code ? found : nullptr;
}

} // namespace

std::optional<int> linuxKeyCode(std::uint32_t usage)
{
    const HidKey *key = findHidKey(usage);
    return key != nullptr ? std::optional<int>(key->evdev) : std::nullopt;
}

std::optional<int> x11KeyCode(std::uint32_t usage)
{
    const auto code = linuxKeyCode(usage);
    return code ? std::optional<int>(*code + 8) : std::nullopt;
}

std::optional<int> windowsVirtualKey(std::uint32_t usage)
{
    const HidKey *key = findHidKey(usage);
    return key != nullptr ? std::optional<int>(key->windows) : std::nullopt;
}

} // namespace vantrel::platform
