#include "i18n/LocaleId.h"

#include <QLocale>
#include <QRegularExpression>

namespace vantrel::i18n {

LocaleId LocaleId::fromText(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    const QStringList parts = text.split(separators);
    LocaleId locale {parts.value(0), std::nullopt, std::nullopt};
    qsizetype next = 1;
    if (parts.size() > next && parts[next].size() == 4) {
        locale.script = parts[next++];
    }
    if (parts.size() > next) {
        locale.country = parts[next];
    }
    return locale;
}

LocaleId LocaleId::fromQLocale(const QLocale &locale)
{
    // The plain name always carries the country; the BCP 47 form carries the script
    // only where the language and country do not imply it, which is when the system
    // itself names one.
    LocaleId id = fromText(locale.name());
    id.script = fromText(locale.bcp47Name()).script;
    return id;
}

QString LocaleId::name() const
{
    if (country && country->isEmpty()) {
        return language;
    }
    QString name = language;
    if (script && !script->isEmpty()) {
        name += u'_' + *script;
    }
    if (country) {
        name += u'_' + *country;
    }
    return name;
}

LocaleId LocaleId::systemDisplay()
{
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? fromQLocale(QLocale::system()) : fromText(languages.constFirst());
}

} // namespace vantrel::i18n
