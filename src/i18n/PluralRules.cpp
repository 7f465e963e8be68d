#include "i18n/PluralRules.h"

#include "i18n/LocaleNames.h"

#include <cstdlib>

namespace vantrel::i18n {

PluralCategory pluralCategory(QStringView locale, qint64 count)
{
    const QString language = shortLocale(locale.toString());
    // Counts are whole numbers, so the rules below drop CLDR's clauses on visible
    // fraction digits; the sign does not change the category.
    const qint64 n = count < 0 ? -count : count;
    if (language == u"en") {
        return n == 1 ? PluralCategory::One : PluralCategory::Other;
    }
    if (language == u"ru") {
        const qint64 mod10 = n % 10;
        const qint64 mod100 = n % 100;
        if (mod10 == 1 && mod100 != 11) {
            return PluralCategory::One;
        }
        if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14)) {
            return PluralCategory::Few;
        }
        return PluralCategory::Many;
    }
    return PluralCategory::Other;
}

} // namespace vantrel::i18n
