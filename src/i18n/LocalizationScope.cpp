/*
 * Keeps one loaded set of texts in step with two inputs: the requested locale and the system's
 * list. Both setters store their input and call reload(), which passes the stored pair through
 * resolve() and loads only when the answer differs from the locale already loaded. match()
 * compares languages in lower case and, for Chinese, also the country.
 */
#include "i18n/LocalizationScope.h"

#include "i18n/AppLocalizationDelegate.h"

using namespace Qt::StringLiterals;

namespace vantrel::i18n {
namespace {

// An explicit script wins over the region: "Hant" with country CN is Traditional, while "Hans"
// with TW is not. The region counts only when no script is given.
bool isTraditionalChinese(const LocaleId &locale)
{
    if (locale.script) {
        return locale.script->compare(u"Hant", Qt::CaseInsensitive) == 0;
    }
    const QString country = locale.country.value_or(QString()).toUpper();
    return country == u"TW" || country == u"HK" || country == u"MO";
}

std::optional<LocaleId> match(const LocaleId &wanted)
{
    const auto &supported = AppLocalizationDelegate::supportedLocales();
    const QString language = wanted.language.toLower();
    // Chinese is offered per script, so the script (or the region that implies it)
    // decides, not the first Chinese entry of the list.
    std::optional<QString> country;
    if (language == u"zh") {
        country = isTraditionalChinese(wanted) ? u"TW"_s : u"CN"_s;
    }
    for (const auto &locale : supported) {
        if (locale.language == language && (!country || locale.country == country)) {
            return locale;
        }
    }
    return std::nullopt;
}

} // namespace

LocalizationScope::LocalizationScope(QObject *root, QList<LocaleId> systemLocales)
    : QObject(root)
    , m_systemLocales(std::move(systemLocales))
{
    reload();
}

void LocalizationScope::setRequestedLocale(const std::optional<LocaleId> &locale)
{
    m_requested = locale;
    reload();
}

void LocalizationScope::setSystemLocales(const QList<LocaleId> &locales)
{
    m_systemLocales = locales;
    reload();
}

LocaleId LocalizationScope::resolve(
    const std::optional<LocaleId> &requested, const QList<LocaleId> &systemLocales)
{
    if (requested) {
        if (auto found = match(*requested)) {
            return *found;
        }
    }
    for (const auto &locale : systemLocales) {
        if (auto found = match(locale)) {
            return *found;
        }
    }
    return AppLocalizationDelegate::supportedLocales().first();
}

void LocalizationScope::reload()
{
    const LocaleId resolved = resolve(m_requested, m_systemLocales);
    // m_loaded forces the first load, which comparing with a default-built m_resolved could
    // otherwise skip.
    if (m_loaded && resolved == m_resolved) {
        return;
    }
    const AppLocalizationDelegate delegate;
    m_resolved = resolved;
    m_loaded = true;
    m_localizations = delegate.load(resolved);
}

} // namespace vantrel::i18n
