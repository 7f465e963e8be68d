#include "platform/keys/KeyCodes.h"

#include "platform/keys/HidKeyTable.h"

#include <QHash>
#include <QKeyEvent>

namespace vantrel::platform::keys {

namespace {

constexpr int kX11Offset = 8;

std::optional<std::uint32_t> usageOfRow(const HidKey *row)
{
    return row != nullptr ? std::optional<std::uint32_t>(keyboardUsage(row->usage)) : std::nullopt;
}

QHash<int, std::uint16_t> buildQtKeys()
{
    QHash<int, std::uint16_t> keys;
    for (int i = 0; i < 26; ++i) {
        keys.insert(Qt::Key_A + i, std::uint16_t(0x04 + i));
    }
    for (int i = 1; i <= 9; ++i) {
        keys.insert(Qt::Key_0 + i, std::uint16_t(0x1e + i - 1));
    }
    keys.insert(Qt::Key_0, 0x27);
    for (int i = 0; i < 12; ++i) {
        keys.insert(Qt::Key_F1 + i, std::uint16_t(0x3a + i));
    }
    for (int i = 0; i < 12; ++i) {
        keys.insert(Qt::Key_F13 + i, std::uint16_t(0x68 + i));
    }
    // What the shifted digits and punctuation of the US layout give, read
    // back to the key that gives them.
    const std::pair<int, std::uint16_t> named[] = {{Qt::Key_Return, 0x28}, {Qt::Key_Enter, 0x28},
        {Qt::Key_Escape, 0x29}, {Qt::Key_Backspace, 0x2a}, {Qt::Key_Tab, 0x2b}, {Qt::Key_Backtab, 0x2b},
        {Qt::Key_Space, 0x2c}, {Qt::Key_Minus, 0x2d}, {Qt::Key_Underscore, 0x2d}, {Qt::Key_Equal, 0x2e},
        {Qt::Key_Plus, 0x2e}, {Qt::Key_BracketLeft, 0x2f}, {Qt::Key_BraceLeft, 0x2f},
        {Qt::Key_BracketRight, 0x30}, {Qt::Key_BraceRight, 0x30}, {Qt::Key_Backslash, 0x31},
        {Qt::Key_Bar, 0x31}, {Qt::Key_Semicolon, 0x33}, {Qt::Key_Colon, 0x33}, {Qt::Key_Apostrophe, 0x34},
        {Qt::Key_QuoteDbl, 0x34}, {Qt::Key_QuoteLeft, 0x35}, {Qt::Key_AsciiTilde, 0x35},
        {Qt::Key_Comma, 0x36}, {Qt::Key_Less, 0x36}, {Qt::Key_Period, 0x37}, {Qt::Key_Greater, 0x37},
        {Qt::Key_Slash, 0x38}, {Qt::Key_Question, 0x38}, {Qt::Key_Exclam, 0x1e}, {Qt::Key_At, 0x1f},
        {Qt::Key_NumberSign, 0x20}, {Qt::Key_Dollar, 0x21}, {Qt::Key_Percent, 0x22},
        {Qt::Key_AsciiCircum, 0x23}, {Qt::Key_Ampersand, 0x24}, {Qt::Key_Asterisk, 0x25},
        {Qt::Key_ParenLeft, 0x26}, {Qt::Key_ParenRight, 0x27}, {Qt::Key_CapsLock, 0x39},
        {Qt::Key_Print, 0x46}, {Qt::Key_ScrollLock, 0x47}, {Qt::Key_Pause, 0x48}, {Qt::Key_Insert, 0x49},
        {Qt::Key_Home, 0x4a}, {Qt::Key_PageUp, 0x4b}, {Qt::Key_Delete, 0x4c}, {Qt::Key_End, 0x4d},
        {Qt::Key_PageDown, 0x4e}, {Qt::Key_Right, 0x4f}, {Qt::Key_Left, 0x50}, {Qt::Key_Down, 0x51},
        {Qt::Key_Up, 0x52}, {Qt::Key_NumLock, 0x53}, {Qt::Key_Menu, 0x65}, {Qt::Key_Control, 0xe0},
        {Qt::Key_Shift, 0xe1}, {Qt::Key_Alt, 0xe2}, {Qt::Key_Meta, 0xe3}, {Qt::Key_AltGr, 0xe6}};
    for (const auto &[key, usage] : named) {
        keys.insert(key, usage);
    }
    return keys;
}

std::optional<std::uint16_t> keypadUsage(int key)
{
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        return std::uint16_t(0x59 + key - Qt::Key_1);
    }
    switch (key) {
    case Qt::Key_0:
        return 0x62;
    case Qt::Key_Period:
        return 0x63;
    case Qt::Key_Slash:
        return 0x54;
    case Qt::Key_Asterisk:
        return 0x55;
    case Qt::Key_Minus:
        return 0x56;
    case Qt::Key_Plus:
        return 0x57;
    case Qt::Key_Enter:
        return 0x58;
    case Qt::Key_Equal:
        return 0x67;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<std::uint32_t> usageOfX11KeyCode(int code)
{
    return usageOfRow(findByEvdev(code - kX11Offset));
}

std::optional<std::uint32_t> usageOfWindowsScanCode(int code)
{
    return usageOfRow(findByWindowsScanCode(code));
}

std::optional<std::uint32_t> usageOfQtKey(int key, bool keypad)
{
    if (keypad) {
        if (const auto usage = keypadUsage(key)) {
            return keyboardUsage(*usage);
        }
    }
    static const QHash<int, std::uint16_t> keys = buildQtKeys();
    const auto found = keys.constFind(key);
    return found != keys.constEnd() ? std::optional<std::uint32_t>(keyboardUsage(*found)) : std::nullopt;
}

std::optional<std::uint32_t> usageOf(const QKeyEvent &event)
{
    if (const int native = int(event.nativeScanCode()); native != 0) {
#ifdef Q_OS_WIN
        const auto usage = usageOfWindowsScanCode(native);
#else
        // X11 and Wayland alike hand Qt the XKB key code.
        const auto usage = usageOfX11KeyCode(native);
#endif
        if (usage) {
            return usage;
        }
    }
    return usageOfQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

} // namespace vantrel::platform::keys
