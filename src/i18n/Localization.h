#pragma once

#include "i18n/CatalogueData.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel::i18n {

class MessageLookup;

// The process-wide localisation state: the current locale and the shared message
// lookup with its registered catalogues. Used from the interface thread only.
class Localization final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Localization)

public:
    using Finder = std::function<const MessageLookup *(const QString &)>;

    static Localization &instance();

    // The current locale; reading it while none is set stores "en_US".
    QString defaultLocale();
    // Makes `name` current and, when it differs from the previous one, raises
    // localeChanged once.
    void setDefaultLocale(const QString &name);

    // Replaces the start-up placeholder by the catalogue table; a table already in
    // place keeps its catalogues.
    void installLookup();
    bool hasLookup() const { return m_hasLookup; }
    // Registers the catalogue that `finder` gives for the canonical form of `name`,
    // under the name and under that form; a name registered before is left alone.
    void registerLocale(const QString &name, const Finder &finder);
    QStringList registeredLocales() const;

    // The current locale's text for `name`, or nullopt when no catalogue serves the
    // locale or the catalogue lacks the name (and always while the placeholder holds).
    std::optional<QString> find(QStringView name, const MessageArgs &args);
    // The lookup as callers with a default text use it: the found text, else the
    // default; an empty or absent name is looked up by the default text itself.
    QString message(const QString &defaultText, const std::optional<QString> &name, const MessageArgs &args);
    // A name computed at run time (an enumeration value, a locale's text form):
    // its text, or the name itself where nothing answers.
    QString textForName(const QString &name);
    // A failure as the user reads it. Failures raised below the interface carry a message name,
    // alone or before ": " and a detail that reads alike in every language (a path, the system's
    // or the core's own words); the name becomes its text in the current locale, in English
    // while no locale is loaded. Any other text comes back as it is.
    QString failureText(const QString &failure);
    // The text of the accessor operation at `index`, falling back to its built-in
    // default. The defaults are English and choose their plural form by the English
    // rule whatever the current locale, so 21 never reads as "1 minute ago".
    QString accessorText(int index, const MessageArgs &args);

    // Returns to the state before the first load; tests use it for isolation.
    void reset();

Q_SIGNALS:
    void localeChanged(const QString &localeName);

private:
    Localization() = default;

    std::optional<QString> m_defaultLocale;
    bool m_hasLookup = false;
    QHash<QString, const MessageLookup *> m_registered;
    std::optional<QString> m_lastLocale;
    const MessageLookup *m_lastCatalogue = nullptr;
};

} // namespace vantrel::i18n
