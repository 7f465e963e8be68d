#pragma once

#include "i18n/AppLocalizations.h"
#include "i18n/LocaleId.h"

#include <QList>

namespace vantrel::i18n {

// What the interface's localisation scope asks of the texts: which locales we offer
// and the loading of the one it resolved.
class AppLocalizationDelegate final {
public:
    // en, ko, ja, ru, vi, zh_CN, zh_TW: English first, so it is the last resort.
    static const QList<LocaleId> &supportedLocales();

    // True when the language (script and country aside) is one we offer.
    bool isSupported(const LocaleId &locale) const;
    AppLocalizations load(const LocaleId &locale) const { return AppLocalizations::load(locale); }
    // A rebuilt root with a fresh delegate does not load the texts again.
    bool shouldReload(const AppLocalizationDelegate &) const { return false; }
};

} // namespace vantrel::i18n
