/*
 * Turns an age into words by passing its count to the catalogue text for its unit; justNow takes
 * no count.
 */
#include "i18n/AgeText.h"

namespace vantrel::i18n {

QString ageText(const AppLocalizations &texts, const util::Age &age)
{
    const qint64 count = age.count;
    switch (age.unit) {
    case util::Age::Unit::justNow:
        return texts.justNow();
    case util::Age::Unit::minutesAgo:
        return texts.minutesAgo(count);
    case util::Age::Unit::hoursAgo:
        return texts.hoursAgo(count);
    case util::Age::Unit::daysAgo:
        return texts.daysAgo(count);
    case util::Age::Unit::monthsAgo:
        return texts.monthsAgo(count);
    case util::Age::Unit::yearsAgo:
        return texts.yearsAgo(count);
    }
    // Reached when the unit holds none of the values above; a text must still be returned.
    return texts.justNow();
}

} // namespace vantrel::i18n
