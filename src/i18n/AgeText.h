#pragma once

#include "i18n/AppLocalizations.h"
#include "util/Extensions.h"

#include <QString>

namespace vantrel::i18n {

// The one place an age (unit and count) becomes the catalogue's words, so
// every screen says "3 hours ago" the same way in every language.
QString ageText(const AppLocalizations &texts, const util::Age &age);

} // namespace vantrel::i18n
