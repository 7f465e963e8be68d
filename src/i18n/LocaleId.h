#pragma once

#include <QString>

#include <optional>

class QLocale;

namespace vantrel::i18n {

// A locale as the text accessor loads it: a language code with an optional script
// and an optional country.
struct LocaleId {
    QString language;
    std::optional<QString> script;
    std::optional<QString> country;

    // Reads "en", "zh_CN", "zh-Hant-TW": a four-letter second part is a script.
    static LocaleId fromText(const QString &text);
    // The system's locale, with a script only where the system names one.
    static LocaleId fromQLocale(const QLocale &locale);
    // The system's first display language. The system locale itself is the regional format,
    // which may name another language than the one the system shows.
    static LocaleId systemDisplay();

    // The name that is loaded: the language alone when the country is present but
    // empty, else the language, script and country that are present, joined by "_".
    QString name() const;

    bool operator==(const LocaleId &) const = default;
};

} // namespace vantrel::i18n
