#pragma once

#include "i18n/CatalogueData.h"

#include <QStringView>

namespace vantrel::i18n {

// The CLDR plural category of a whole count in `locale`. The locale's language
// decides ("ru_RU" follows "ru"); a language without a rule of its own classes every
// count as Other. Only the languages of our catalogues carry rules.
PluralCategory pluralCategory(QStringView locale, qint64 count);

} // namespace vantrel::i18n
