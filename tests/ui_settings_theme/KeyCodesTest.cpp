// The key table read backwards: the codes a desktop gives a key event, and
// Qt's own key where there is none, to the key's HID usage; and the table
// read forwards by the system-wide hotkeys still agreeing with it.
#include "platform/keys/KeyCodes.h"
#include "i18n/KeyLabels.h"
#include "platform/desktop/HidKeyTable.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace vantrel::platform::keys {
namespace {

using K = i18n::PhysicalKey;

std::optional<std::uint32_t> usageOfKey(K key)
{
    return static_cast<std::uint32_t>(key);
}

TEST(KeyCodes, NativeCodesNameThePhysicalKey)
{
    struct Row {
        const char *name;
        std::optional<std::uint32_t> (*read)(int);
        int code;
        std::optional<std::uint32_t> usage;
    };
    const Row rows[] = {
        {"X11 A", usageOfX11KeyCode, 38, usageOfKey(K::KeyA)},
        {"X11 left Ctrl", usageOfX11KeyCode, 37, usageOfKey(K::ControlLeft)},
        {"X11 right Ctrl", usageOfX11KeyCode, 105, usageOfKey(K::ControlRight)},
        {"X11 F1", usageOfX11KeyCode, 67, usageOfKey(K::F1)},
        {"X11 right Shift", usageOfX11KeyCode, 62, usageOfKey(K::ShiftRight)},
        {"X11 Escape", usageOfX11KeyCode, 9, usageOfKey(K::Escape)},
        {"X11 code below the evdev offset", usageOfX11KeyCode, 7, std::nullopt},
        {"X11 code off the table", usageOfX11KeyCode, 255, std::nullopt},
        {"Windows A", usageOfWindowsScanCode, 0x1e, usageOfKey(K::KeyA)},
        {"Windows left Ctrl", usageOfWindowsScanCode, 0x1d, usageOfKey(K::ControlLeft)},
        {"Windows extended right Ctrl", usageOfWindowsScanCode, 0x11d, usageOfKey(K::ControlRight)},
        {"Windows extended Delete, not keypad .", usageOfWindowsScanCode, 0x153, usageOfKey(K::Delete)},
        {"Windows keypad . without the mark", usageOfWindowsScanCode, 0x53, 0x00070063},
        {"Windows extended Up", usageOfWindowsScanCode, 0x148, usageOfKey(K::ArrowUp)},
        {"Windows F12", usageOfWindowsScanCode, 0x58, usageOfKey(K::F12)},
        {"Windows unknown", usageOfWindowsScanCode, 0x1ff, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.read(row.code), row.usage);
    }
}

TEST(KeyCodes, QtKeysStandInWhereTheEventHasNoNativeCode)
{
    struct Row {
        const char *name;
        int key;
        bool keypad;
        std::optional<std::uint32_t> usage;
    };
    const Row rows[] = {
        {"letter", Qt::Key_K, false, usageOfKey(K::KeyK)},
        {"digit", Qt::Key_7, false, usageOfKey(K::Digit7)},
        {"shifted digit is the digit's key", Qt::Key_Exclam, false, usageOfKey(K::Digit1)},
        {"keypad digit", Qt::Key_7, true, 0x0007005f},
        {"F5", Qt::Key_F5, false, usageOfKey(K::F5)},
        {"Control counts as the left one", Qt::Key_Control, false, usageOfKey(K::ControlLeft)},
        {"Meta", Qt::Key_Meta, false, usageOfKey(K::MetaLeft)},
        {"Escape", Qt::Key_Escape, false, usageOfKey(K::Escape)},
        {"Backtab is Tab", Qt::Key_Backtab, false, usageOfKey(K::Tab)},
        {"a key with no place on a keyboard", Qt::Key_VolumeUp, false, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(usageOfQtKey(row.key, row.keypad), row.usage);
    }
    // What QTest sends carries no native code.
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(usageOf(event), usageOfKey(K::KeyK));
}

TEST(KeyCodes, EveryKeyReadBackGivesTheCodesTheHotkeysGrab)
{
    // One table for both directions: a usage read from an X key code grabs
    // that same key code again.
    for (int code = 8; code < 256; ++code) {
        const auto usage = usageOfX11KeyCode(code);
        if (usage) {
            EXPECT_EQ(platform::x11KeyCode(*usage), code) << code;
        }
    }
    for (int code = 1; code < 0x200; ++code) {
        const auto usage = usageOfWindowsScanCode(code);
        if (usage) {
            EXPECT_TRUE(platform::windowsVirtualKey(*usage).has_value()) << code;
        }
    }
}

} // namespace
} // namespace vantrel::platform::keys
