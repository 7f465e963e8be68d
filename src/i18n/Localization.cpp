/*
 * Keeps the current locale and the catalogues registered for it, and answers text lookups from
 * them. The lookup must be installed before a catalogue can be registered, and find gives nothing
 * until both have happened. The other text methods go through find and add their own fallback: the
 * default text, the name itself, English, or the built-in defaults.
 */
#include "i18n/Localization.h"

#include "i18n/CatalogueRegistry.h"
#include "i18n/LocaleNames.h"
#include "i18n/MessageLookup.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vantrel::i18n {

Localization &Localization::instance()
{
    static Localization localization;
    return localization;
}

QString Localization::defaultLocale()
{
    // Storing the value matters: setting "en_US" after such a read is no change and raises no
    // signal.
    if (!m_defaultLocale) {
        m_defaultLocale = u"en_US"_s;
    }
    return *m_defaultLocale;
}

void Localization::setDefaultLocale(const QString &name)
{
    // Compared before the assignment, while the signal follows it, so a slot that reads
    // defaultLocale sees the new name. The first set counts as a change because no locale is
    // stored yet.
    const bool changed = m_defaultLocale != name;
    m_defaultLocale = name;
    if (changed) {
        Q_EMIT localeChanged(name);
    }
}

void Localization::installLookup()
{
    m_hasLookup = true;
}

void Localization::registerLocale(const QString &name, const Finder &finder)
{
    if (!m_hasLookup || m_registered.contains(name)) {
        return;
    }
    const QString canonical = canonicalizedLocale(name);
    // A null result leaves nothing registered, so a later call for the same name can try again.
    const MessageLookup *catalogue = finder(canonical);
    if (!catalogue) {
        return;
    }
    m_registered.insert(name, catalogue);
    m_registered.insert(canonical, catalogue);
    // The remembered match may have been "nothing" for a locale this catalogue now
    // serves, so it is worked out again at the next lookup.
    m_lastLocale.reset();
    m_lastCatalogue = nullptr;
}

QStringList Localization::registeredLocales() const
{
    QStringList names = m_registered.keys();
    names.sort();
    return names;
}

std::optional<QString> Localization::find(QStringView name, const MessageArgs &args)
{
    if (!m_hasLookup) {
        return std::nullopt;
    }
    const QString locale = defaultLocale();
    // The match is remembered per locale, including a failed one, so the name forms are tried
    // again only after a locale change, a registration or a reset. With "en" registered, "en_US"
    // is matched to it here.
    if (m_lastLocale != locale) {
        const QString verified = verifiedLocale(locale, [this](const QString &n) {
            return m_registered.contains(n);
        }).value_or(locale);
        m_lastLocale = locale;
        m_lastCatalogue = m_registered.value(verified, nullptr);
    }
    if (!m_lastCatalogue) {
        return std::nullopt;
    }
    return m_lastCatalogue->text(name, args);
}

QString Localization::message(
    const QString &defaultText, const std::optional<QString> &name, const MessageArgs &args)
{
    const QString key = name && !name->isEmpty() ? *name : defaultText;
    return find(key, args).value_or(defaultText);
}

QString Localization::textForName(const QString &name)
{
    return message(name, name, {});
}

QString Localization::failureText(const QString &failure)
{
    // Splits at the first ": ", so the detail may hold more of them. For "openFailed: /tmp/a" the
    // name is "openFailed", and mid(colon) below puts ": /tmp/a" back with its separator.
    const qsizetype colon = failure.indexOf(u": ");
    const QString name = colon < 0 ? failure : failure.left(colon);
    static const QRegularExpression messageName(QStringLiteral("^[a-z][A-Za-z0-9_]*$"));
    // Text whose leading part has a space or starts with a capital is no message name and is
    // returned whole.
    if (!messageName.match(name).hasMatch()) {
        return failure;
    }
    std::optional<QString> text = find(name, {});
    if (!text) {
        // Goes straight to the registry, so English answers even when no catalogue has been
        // registered here.
        const MessageLookup *english = findExact(QStringLiteral("en"));
        text = english ? english->text(name, {}) : std::nullopt;
    }
    if (!text) {
        return failure;
    }
    return colon < 0 ? *text : *text + failure.mid(colon);
}

QString Localization::accessorText(int index, const MessageArgs &args)
{
    const CatalogueData &defaults = defaultTexts();
    // The index is not checked, so it must be a position in the default table.
    const EntrySpec &entry = defaults.entries[size_t(index)];
    if (auto text = find(QStringView(entry.name.data(), qsizetype(entry.name.size())), args)) {
        return *text;
    }
    return evaluateEntry(defaults, entry, args, u"en");
}

void Localization::reset()
{
    // Drops this object's pointers while the registry keeps its built catalogues; localeChanged is
    // not raised.
    m_defaultLocale.reset();
    m_hasLookup = false;
    m_registered.clear();
    m_lastLocale.reset();
    m_lastCatalogue = nullptr;
}

} // namespace vantrel::i18n
