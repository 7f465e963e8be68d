#pragma once

#include <QString>
#include <QStringList>

// The registry of the seven built-in catalogues and their registration with the
// shared message lookup.
namespace vantrel::i18n {

class MessageLookup;

// The supported locale names in registry order: en, ko, ja, ru, vi, zh_CN, zh_TW.
// Every catalogue is part of the program, so "loading" one needs no work.
const QStringList &deferredLibraries();

// Whether the locale's catalogue file is written. A locale that is not yet written
// stays supported and registers an empty catalogue, so its texts are English.
bool isCatalogueWritten(const QString &localeName);

// The catalogue whose name equals `localeName` exactly (case-sensitive), created at
// its first use; nullptr for any other name. Every catalogue but the English one
// answers in English for the names it lacks.
const MessageLookup *findExact(const QString &localeName);
bool messagesExistFor(const QString &localeName);
// The catalogue of `localeName` after matching it against the existing catalogues.
const MessageLookup *findGeneratedMessagesFor(const QString &localeName);

// Registers the catalogue that `localeName` matches with the shared lookup. False
// when the name matches no supported locale; nothing changes then.
bool initializeMessages(const QString &localeName);

} // namespace vantrel::i18n
