#pragma once

#include <QString>

#include <functional>
#include <optional>

// Locale-name forms and the matching of a name against the names that are known.
namespace vantrel::i18n {

// "zh-tw" → "zh_TW", "en_us" → "en_US"; "C" → "en_ISO"; names of up to four
// characters and names without a separator at index 2 or 3 stay as they are.
QString canonicalizedLocale(const QString &name);
// The language part, lower-cased ("en_US" → "en"); "invalid" → "in".
QString shortLocale(const QString &name);
// Swaps the old and new codes of a few languages ("iw"/"he", "in"/"id", "no"/"nb",
// "fil"/"tl"); any other name is returned unchanged.
QString swappedLanguageCode(const QString &name);

using LocaleTest = std::function<bool(const QString &)>;

// The first of the name, its canonical form, its short form, the swapped forms and
// "fallback" that `isKnown` accepts; nullopt when none is.
std::optional<QString> verifiedLocale(const QString &name, const LocaleTest &isKnown);

} // namespace vantrel::i18n
