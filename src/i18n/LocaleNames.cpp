/*
 * Rewrites locale names into their canonical, short and swapped forms, and tries these forms in
 * turn against a caller's test. The forms are plain string edits; whether a locale exists is
 * decided by that test alone.
 */
#include "i18n/LocaleNames.h"

using namespace Qt::StringLiterals;

namespace vantrel::i18n {
namespace {

bool isSeparator(QChar c)
{
    return c == u'-' || c == u'_';
}

// Index of the separator after a two- or three-letter language code, or -1.
qsizetype separatorIndex(const QString &name)
{
    // The size is checked first so that the index stays within the name: "en_US" gives 2, "fil_PH"
    // gives 3.
    if (name.size() > 2 && isSeparator(name[2])) {
        return 2;
    }
    if (name.size() > 3 && isSeparator(name[3])) {
        return 3;
    }
    return -1;
}

} // namespace

QString canonicalizedLocale(const QString &name)
{
    if (name == u"C") {
        return u"en_ISO"_s;
    }
    if (name.size() <= 4) {
        return name;
    }
    const qsizetype separator = separatorIndex(name);
    if (separator < 0) {
        return name;
    }
    QString rest = name.mid(separator + 1);
    // A rest of up to three characters is upper-cased; a longer one keeps its case, so
    // "zh-hant-tw" becomes "zh_hant-tw".
    if (rest.size() < 4) {
        rest = rest.toUpper();
    }
    return name.left(separator) + u'_' + rest;
}

QString shortLocale(const QString &name)
{
    if (name == u"invalid") {
        return u"in"_s;
    }
    if (name.size() < 2) {
        return name;
    }
    const qsizetype separator = separatorIndex(name);
    if (separator >= 0) {
        return name.left(separator).toLower();
    }
    return name.size() > 3 ? name : name.toLower();
}

QString swappedLanguageCode(const QString &name)
{
    static const std::pair<QStringView, QStringView> pairs[] = {{u"iw", u"he"}, {u"he", u"iw"},
        {u"fil", u"tl"}, {u"tl", u"fil"}, {u"id", u"in"}, {u"in", u"id"}, {u"no", u"nb"}, {u"nb", u"no"}};
    // Whole names are compared, so "iw" becomes "he" but "iw_IL" stays as it is.
    for (const auto &[from, to] : pairs) {
        if (name == from) {
            return to.toString();
        }
    }
    return name;
}

std::optional<QString> verifiedLocale(const QString &name, const LocaleTest &isKnown)
{
    if (isKnown(name)) {
        return name;
    }
    const QString canonical = canonicalizedLocale(name);
    const QString shortName = shortLocale(name);
    // The canonical form comes before the short one, so a known country is kept: "zh-tw" finds
    // "zh_TW". "iw_IL" reaches "he" through its swapped short form.
    for (const QString &candidate : {canonical, shortName, swappedLanguageCode(name),
             swappedLanguageCode(shortName), swappedLanguageCode(canonical), u"fallback"_s}) {
        if (isKnown(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace vantrel::i18n
