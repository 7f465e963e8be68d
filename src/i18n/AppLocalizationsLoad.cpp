// The hand-written part of the generated text accessor: loading and the scope lookup.
#include "i18n/AppLocalizations.h"

#include "i18n/CatalogueRegistry.h"
#include "i18n/LocaleNames.h"
#include "i18n/Localization.h"
#include "i18n/LocalizationScope.h"

#include <stdexcept>

namespace vantrel::i18n {

AppLocalizations AppLocalizations::load(const LocaleId &locale)
{
    const QString name = canonicalizedLocale(locale.name());
    // A name without a catalogue still becomes current: its texts are the defaults
    // until the interface loads a supported locale.
    initializeMessages(name);
    Localization::instance().setDefaultLocale(name);
    return AppLocalizations();
}

const AppLocalizations *AppLocalizations::maybeOf(const QObject *place)
{
    for (const QObject *node = place; node; node = node->parent()) {
        if (const auto *scope = qobject_cast<const LocalizationScope *>(node)) {
            return &scope->localizations();
        }
        if (const auto *scope = node->findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly)) {
            return &scope->localizations();
        }
    }
    return nullptr;
}

const AppLocalizations &AppLocalizations::of(const QObject *place)
{
    if (const AppLocalizations *localizations = maybeOf(place)) {
        return *localizations;
    }
    throw std::logic_error("AppLocalizations::of: no LocalizationScope above this object");
}

AppLocalizations appLocalizations()
{
    // The accessor holds no state, so one made before the first load is as good as
    // any: its texts are the defaults until a catalogue is registered.
    return AppLocalizations();
}

} // namespace vantrel::i18n
