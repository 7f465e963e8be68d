/*
 * Finds the generated table for a locale name and wraps it in a MessageLookup, built once and then
 * shared. initializeMessages matches a name against the supported ones and registers the result
 * with Localization, which calls back into findGeneratedMessagesFor to get the catalogue.
 */
#include "i18n/CatalogueRegistry.h"

#include "i18n/CatalogueData.h"
#include "i18n/LocaleNames.h"
#include "i18n/Localization.h"
#include "i18n/MessageLookup.h"

#include <memory>
#include <vector>

namespace vantrel::i18n {
namespace {

const CatalogueData *dataFor(const QString &localeName)
{
    for (const auto &data : generatedCatalogues()) {
        if (QStringView(data.localeName.data(), qsizetype(data.localeName.size())) == localeName) {
            return &data;
        }
    }
    return nullptr;
}

} // namespace

const QStringList &deferredLibraries()
{
    static const QStringList names = [] {
        QStringList list;
        for (const auto &data : generatedCatalogues()) {
            list << QStringView(data.localeName.data(), qsizetype(data.localeName.size())).toString();
        }
        return list;
    }();
    return names;
}

bool isCatalogueWritten(const QString &localeName)
{
    const CatalogueData *data = dataFor(localeName);
    return data && data->written;
}

const MessageLookup *findExact(const QString &localeName)
{
    // One instance per locale for the life of the process; built on first use so a
    // locale nobody picks costs nothing.
    const auto catalogues = generatedCatalogues();
    // Slot i belongs to catalogue i. The vector is never resized and a filled slot is never
    // replaced, so pointers handed out stay valid until the process ends.
    static std::vector<std::unique_ptr<MessageLookup>> instances(catalogues.size());
    for (size_t i = 0; i < catalogues.size(); ++i) {
        const auto &data = catalogues[i];
        if (QStringView(data.localeName.data(), qsizetype(data.localeName.size())) != localeName) {
            continue;
        }
        // The fallback is fetched by recursion before this slot is filled, so a chain of fallbacks
        // must end in a table with an empty fallbackLocale; a cycle would recurse without end.
        if (!instances[i]) {
            // A locale not yet written is an empty catalogue: all of it comes from the
            // fallback, so its users read English throughout.
            const MessageLookup *fallback = data.fallbackLocale.empty()
                ? nullptr
                : findExact(QStringView(data.fallbackLocale.data(), qsizetype(data.fallbackLocale.size()))
                                .toString());
            instances[i] = std::make_unique<MessageLookup>(data, fallback);
        }
        return instances[i].get();
    }
    return nullptr;
}

bool messagesExistFor(const QString &localeName)
{
    // Asking about a known name also builds its catalogue.
    return findExact(localeName) != nullptr;
}

const MessageLookup *findGeneratedMessagesFor(const QString &localeName)
{
    const auto verified = verifiedLocale(localeName, messagesExistFor);
    return verified ? findExact(*verified) : nullptr;
}

bool initializeMessages(const QString &localeName)
{
    // Compares names alone, so no catalogue is built by the match: "ko_KR" is not listed, but its
    // short form "ko" is, and "ko" gets registered.
    const auto verified
        = verifiedLocale(localeName, [](const QString &name) { return deferredLibraries().contains(name); });
    if (!verified) {
        return false;
    }
    Localization &localization = Localization::instance();
    // Must come before registerLocale, which does nothing until the lookup is installed.
    localization.installLookup();
    localization.registerLocale(*verified, findGeneratedMessagesFor);
    return true;
}

} // namespace vantrel::i18n
