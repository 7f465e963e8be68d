/*
 * Holds the fixed list of offered locales, built at first use, and tests a locale against it by
 * language alone.
 */
#include "i18n/AppLocalizationDelegate.h"

using namespace Qt::StringLiterals;

namespace vantrel::i18n {

const QList<LocaleId> &AppLocalizationDelegate::supportedLocales()
{
    static const QList<LocaleId> locales = {{u"en"_s, std::nullopt, std::nullopt},
        {u"ko"_s, std::nullopt, std::nullopt}, {u"ja"_s, std::nullopt, std::nullopt},
        {u"ru"_s, std::nullopt, std::nullopt}, {u"vi"_s, std::nullopt, std::nullopt},
        {u"zh"_s, std::nullopt, u"CN"_s}, {u"zh"_s, std::nullopt, u"TW"_s}};
    return locales;
}

bool AppLocalizationDelegate::isSupported(const LocaleId &locale) const
{
    for (const auto &supported : supportedLocales()) {
        // An exact, case-sensitive match: "en" with country "GB" passes through the en entry,
        // while "EN" does not.
        if (supported.language == locale.language) {
            return true;
        }
    }
    return false;
}

} // namespace vantrel::i18n
