/*
 * Gives the display text of a physical key from a table built once and indexed by the key's
 * numeric value. Letters, digits and function keys are filled in by counting up from the first key
 * of each run, the others from an explicit list.
 */
#include "i18n/KeyLabels.h"

#include <QHash>

namespace vantrel::i18n {
namespace {

using K = PhysicalKey;

QHash<std::uint32_t, QString> buildLabels()
{
    QHash<std::uint32_t, QString> labels;
    auto put
        = [&labels](K key, const QString &text) { labels.insert(static_cast<std::uint32_t>(key), text); };
    // Relies on KeyA and the 25 values after it being consecutive and in alphabetical order: i = 2
    // stores "C" under KeyA + 2.
    for (int i = 0; i < 26; ++i) {
        put(K(static_cast<std::uint32_t>(K::KeyA) + std::uint32_t(i)), QString(QChar(u'A' + i)));
    }
    // Runs from Digit1 as "1" to Digit1 + 8 as "9"; zero does not fit the i + 1 pattern and is put
    // separately.
    for (int i = 0; i < 9; ++i) {
        put(K(static_cast<std::uint32_t>(K::Digit1) + std::uint32_t(i)), QString::number(i + 1));
    }
    put(K::Digit0, QStringLiteral("0"));
    for (int i = 0; i < 12; ++i) {
        put(K(static_cast<std::uint32_t>(K::F1) + std::uint32_t(i)), QStringLiteral("F%1").arg(i + 1));
    }
    // Left and right modifiers share one text, so a label cannot be turned back into a single key.
    const std::pair<K, const char16_t *> named[] = {{K::Enter, u"ENTER"}, {K::Escape, u"ESCAPE"},
        {K::Backspace, u"BACKSPACE"}, {K::Tab, u"TAB"}, {K::Space, u"SPACE"}, {K::Minus, u"-"},
        {K::Equal, u"="}, {K::BracketLeft, u"["}, {K::BracketRight, u"]"}, {K::Backslash, u"\\"},
        {K::Semicolon, u";"}, {K::Quote, u"\""}, {K::Backquote, u"`"}, {K::Comma, u","}, {K::Period, u"."},
        {K::Slash, u"/"}, {K::CapsLock, u"CAPSLOCK"}, {K::Home, u"HOME"}, {K::PageUp, u"PAGEUP"},
        {K::Delete, u"DELETE"}, {K::End, u"END"}, {K::PageDown, u"PAGEDOWN"}, {K::ArrowRight, u"→"},
        {K::ArrowLeft, u"←"}, {K::ArrowDown, u"↓"}, {K::ArrowUp, u"↑"}, {K::ControlLeft, u"CTRL"},
        {K::ShiftLeft, u"SHIFT"}, {K::AltLeft, u"ALT"}, {K::MetaLeft, u"WIN"}, {K::ControlRight, u"CTRL"},
        {K::ShiftRight, u"SHIFT"}, {K::AltRight, u"ALT"}, {K::MetaRight, u"WIN"}, {K::Fn, u"FN"}};
    for (const auto &[key, text] : named) {
        put(key, QString::fromUtf16(text));
    }
    return labels;
}

} // namespace

QString label(PhysicalKey key)
{
    // Built on the first call and only read afterwards; a key without an entry reads "Unknown".
    static const QHash<std::uint32_t, QString> labels = buildLabels();
    return labels.value(static_cast<std::uint32_t>(key), QStringLiteral("Unknown"));
}

} // namespace vantrel::i18n
