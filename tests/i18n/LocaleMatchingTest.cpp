/*
 * Pins the path from a locale name, as a setting or the system gives it, to a registered
 * catalogue. A name is split or canonicalised, tried against the supported locales in its fallback
 * forms, and the match is registered with the shared Localization instance. Tests that load or
 * register use the fixture, because the registry and the current locale outlast a test; the pure
 * name, scope and plural rules need no such reset.
 */
#include "LocalizationFixture.h"

#include "i18n/AppLocalizationDelegate.h"
#include "i18n/CatalogueRegistry.h"
#include "i18n/LocaleNames.h"
#include "i18n/LocalizationScope.h"
#include "i18n/MessageLookup.h"
#include "i18n/PluralRules.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vantrel::i18n {
namespace {

TEST(LocaleNames, CanonicalAndShortForms)
{
    struct Row {
        QString name, canonical, shortForm;
    };
    // Canonicalising turns the dash after the language into an underscore and capitalises a region
    // such as tw, but leaves the language's case and a script alone, so ZH-tw gives ZH_TW. The
    // short form is the language in lower case. C stands apart: it becomes en_ISO yet stays C when
    // shortened. The word invalid shortens to in, while abcdef stays whole.
    const Row rows[] = {
        {u"zh-tw"_s, u"zh_TW"_s, u"zh"_s},
        {u"en_us"_s, u"en_US"_s, u"en"_s},
        {u"zh_Hans_CN"_s, u"zh_Hans_CN"_s, u"zh"_s},
        {u"zh_Hant_TW"_s, u"zh_Hant_TW"_s, u"zh"_s},
        {u"ZH-tw"_s, u"ZH_TW"_s, u"zh"_s},
        {u"C"_s, u"en_ISO"_s, u"C"_s},
        {u"en"_s, u"en"_s, u"en"_s},
        {u"fil_PH"_s, u"fil_PH"_s, u"fil"_s},
        {u"invalid"_s, u"invalid"_s, u"in"_s},
        {u"EN"_s, u"EN"_s, u"en"_s},
        {u"abcdef"_s, u"abcdef"_s, u"abcdef"_s},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(canonicalizedLocale(row.name), row.canonical) << row.name.toStdString();
        EXPECT_EQ(shortLocale(row.name), row.shortForm) << row.name.toStdString();
    }
}

TEST(LocaleNames, VerificationTriesTheFallbackFormsInOrder)
{
    // The predicate captures the names by value because the parameter is gone once known returns.
    const auto known
        = [](QStringList names) { return [names](const QString &n) { return names.contains(n); }; };
    // Both zh_TW and zh are known here, so the result shows that the canonical form is tried
    // before the short one.
    EXPECT_EQ(verifiedLocale(u"zh-tw"_s, known({u"zh_TW"_s, u"zh"_s})), u"zh_TW"_s);
    // iw is the old code for Hebrew, so a catalogue named he has to answer for it.
    EXPECT_EQ(verifiedLocale(u"iw_IL"_s, known({u"he"_s})), u"he"_s);
    EXPECT_EQ(verifiedLocale(u"de_DE"_s, known({u"fallback"_s})), u"fallback"_s);
    // English is no implicit last resort at this level: with just en known, a German name yields
    // nothing.
    EXPECT_EQ(verifiedLocale(u"de_DE"_s, known({u"en"_s})), std::nullopt);
}

// Which catalogue a locale name registers. Only written catalogues register; the
// locales still marked not yet written match a loader but find no catalogue.
TEST_F(LocalizationTest, InitializeMessagesMatchesTheSupportedLocales)
{
    struct Row {
        QString name;
        bool matches;
    };
    // en_GB matches through its short form en. The Chinese names have no such second chance, since
    // no catalogue is called plain zh: zh_tw canonicalises to zh_TW and matches, but zh_HK
    // shortens to zh and fails. ZH_TW fails too, as canonicalising keeps the capital language.
    const Row rows[] = {
        {u"en"_s, true},
        {u"en_US"_s, true},
        {u"en_GB"_s, true},
        {u"ko_KR"_s, true},
        {u"ru_RU"_s, true},
        {u"ja_JP"_s, true},
        {u"vi_VN"_s, true},
        {u"zh_CN"_s, true},
        {u"zh-tw"_s, true},
        {u"zh_tw"_s, true},
        {u"ZH_TW"_s, false},
        {u"zh"_s, false},
        {u"zh_HK"_s, false},
        {u"zh_Hant_TW"_s, false},
        {u"de_DE"_s, false},
        {u"C"_s, false},
        {u"xx"_s, false},
    };
    for (const auto &row : rows) {
        // Without this reset a catalogue registered by an earlier row would make hasLookup true
        // for a row that must not match.
        Localization::instance().reset();
        EXPECT_EQ(initializeMessages(row.name), row.matches) << row.name.toStdString();
        if (!row.matches) {
            EXPECT_FALSE(Localization::instance().hasLookup()) << row.name.toStdString();
        }
    }
    Localization::instance().reset();
    EXPECT_TRUE(initializeMessages(u"en_US"_s));
    // A regional name registers under the name of the catalogue that serves it, so en_US adds en.
    EXPECT_EQ(Localization::instance().registeredLocales(), QStringList {u"en"_s});
}

// Each supported locale registers its own catalogue, written or not; one not yet
// written has no texts of its own and reads as English.
TEST_F(LocalizationTest, EachSupportedLocaleRegistersItsOwnCatalogue)
{
    EXPECT_EQ(deferredLibraries(),
        QStringList({u"en"_s, u"ko"_s, u"ja"_s, u"ru"_s, u"vi"_s, u"zh_CN"_s, u"zh_TW"_s}));
    for (const QString &name : deferredLibraries()) {
        Localization::instance().reset();
        const AppLocalizations texts = load(name);
        EXPECT_EQ(Localization::instance().registeredLocales(), QStringList {name});
        // An assertion rather than an expectation, because the following lines dereference the
        // result.
        ASSERT_NE(findExact(name), nullptr) << name.toStdString();
        EXPECT_EQ(findExact(name)->localeName(), name);
        if (!isCatalogueWritten(name)) {
            EXPECT_EQ(findExact(name)->size(), 0) << name.toStdString();
            EXPECT_EQ(texts.ticketStatusClosed(), u"Closed"_s) << name.toStdString();
            EXPECT_EQ(Localization::instance().textForName(u"dashboard"_s), u"Dashboard"_s);
        }
    }
    // Exact names only: a dash or a different case finds nothing.
    EXPECT_NE(findExact(u"en"_s), nullptr);
    EXPECT_EQ(findExact(u"EN"_s), nullptr);
    EXPECT_EQ(findExact(u"zh-CN"_s), nullptr);
}

TEST_F(LocalizationTest, RegistrationHappensOncePerLocale)
{
    load(u"ja"_s);
    // The addresses are kept so that the later loads can be shown to reuse these lookups instead
    // of replacing them.
    const MessageLookup *japanese = findExact(u"ja"_s);
    load(u"en"_s);
    const MessageLookup *english = findExact(u"en"_s);
    load(u"ja"_s);
    load(u"en_GB"_s);
    // ja was loaded first but en is listed first, so the list does not follow load order. en_GB
    // adds no entry because en already serves it, yet it becomes the current locale under its full
    // name.
    EXPECT_EQ(Localization::instance().registeredLocales(), (QStringList {u"en"_s, u"ja"_s}));
    EXPECT_EQ(findExact(u"en"_s), english);
    EXPECT_EQ(findExact(u"ja"_s), japanese);
    EXPECT_EQ(Localization::instance().defaultLocale(), u"en_GB"_s);
    // A name that matches nothing leaves the registry and the current locale alone.
    EXPECT_FALSE(initializeMessages(u"xx"_s));
    EXPECT_EQ(Localization::instance().defaultLocale(), u"en_GB"_s);
}

TEST_F(LocalizationTest, LoadCanonicalisesTheLocaleName)
{
    struct Row {
        LocaleId locale;
        QString current;
    };
    // An empty region counts as an absent one, giving en with no trailing underscore. Regions in
    // lower case are raised, so zh with tw becomes zh_TW.
    const Row rows[] = {
        {{u"en"_s, std::nullopt, u""_s}, u"en"_s},
        {{u"en"_s, std::nullopt, std::nullopt}, u"en"_s},
        {{u"zh"_s, std::nullopt, u"tw"_s}, u"zh_TW"_s},
        {{u"en"_s, std::nullopt, u"us"_s}, u"en_US"_s},
        {{u"zh"_s, u"Hans"_s, u"CN"_s}, u"zh_Hans_CN"_s},
    };
    for (const auto &row : rows) {
        AppLocalizations::load(row.locale);
        EXPECT_EQ(Localization::instance().defaultLocale(), row.current) << row.current.toStdString();
    }
}

TEST(LocaleId, ReadsTheSettingAndSystemForms)
{
    EXPECT_EQ(LocaleId::fromText(u"zh_CN"_s), (LocaleId {u"zh"_s, std::nullopt, u"CN"_s}));
    // The four-letter middle part is read as the script and the last part as the region, with a
    // dash or an underscore between them.
    EXPECT_EQ(LocaleId::fromText(u"zh-Hant-TW"_s), (LocaleId {u"zh"_s, u"Hant"_s, u"TW"_s}));
    EXPECT_EQ(LocaleId::fromText(u"en"_s), (LocaleId {u"en"_s, std::nullopt, std::nullopt}));
    EXPECT_EQ(LocaleId::fromQLocale(QLocale(u"ru_RU"_s)).name(), u"ru_RU"_s);
    // QLocale supplies a script of its own for Chinese. It must not show up in the name, which has
    // to equal the catalogue name zh_CN.
    EXPECT_EQ(LocaleId::fromQLocale(QLocale(u"zh_CN"_s)).name(), u"zh_CN"_s);
    EXPECT_EQ(LocaleId::fromQLocale(QLocale(u"en_US"_s)).name(), u"en_US"_s);
}

TEST(AppLocalizationDelegate, SupportsByLanguageOnly)
{
    const AppLocalizationDelegate delegate;
    // zh_HK is accepted for its language although initializeMessages finds no catalogue under that
    // name; LocalizationScope::resolve is what maps it to zh_TW.
    for (const char *yes : {"zh_HK", "en_GB", "ko_KR", "zh", "vi"}) {
        EXPECT_TRUE(delegate.isSupported(LocaleId::fromText(QString::fromLatin1(yes)))) << yes;
    }
    for (const char *no : {"de", "in", "he"}) {
        EXPECT_FALSE(delegate.isSupported(LocaleId::fromText(QString::fromLatin1(no)))) << no;
    }
    EXPECT_FALSE(delegate.shouldReload(AppLocalizationDelegate()));
}

TEST(LocalizationScope, ResolvesToOneOfTheSupportedLocales)
{
    const auto resolve = [](std::optional<QString> requested, QStringList system) {
        QList<LocaleId> systemLocales;
        for (const auto &name : system) {
            systemLocales << LocaleId::fromText(name);
        }
        // No requested name stands for no explicit choice, which leaves the decision to the system
        // list.
        const auto wanted = requested ? std::optional(LocaleId::fromText(*requested)) : std::nullopt;
        return LocalizationScope::resolve(wanted, systemLocales).name();
    };
    EXPECT_EQ(resolve(u"ja"_s, {u"en_US"_s}), u"ja"_s);
    // System locales are tried in order: de_DE is unsupported and skipped, then ru_RU resolves to
    // the supported ru.
    EXPECT_EQ(resolve(std::nullopt, {u"de_DE"_s, u"ru_RU"_s}), u"ru"_s);
    EXPECT_EQ(resolve(std::nullopt, {u"zh_Hans_CN"_s}), u"zh_CN"_s);
    EXPECT_EQ(resolve(std::nullopt, {u"zh_HK"_s}), u"zh_TW"_s);
    // When neither the request nor a system locale is supported, the result is en.
    EXPECT_EQ(resolve(u"de"_s, {u"fr_FR"_s}), u"en"_s);
}

TEST(PluralRules, CategoriesOfTheSevenLocales)
{
    using C = PluralCategory;
    struct Row {
        qint64 count;
        C en, ru;
    };
    // Russian goes by the last digit except for counts ending in 11 to 14: 21 and 101 are One and
    // 22 is Few, but 11, 12 and 111 are Many. The sign is ignored, so -1 reads as 1 in both
    // languages.
    const Row rows[] = {
        {0, C::Other, C::Many},
        {1, C::One, C::One},
        {2, C::Other, C::Few},
        {4, C::Other, C::Few},
        {5, C::Other, C::Many},
        {11, C::Other, C::Many},
        {12, C::Other, C::Many},
        {21, C::Other, C::One},
        {22, C::Other, C::Few},
        {111, C::Other, C::Many},
        {101, C::Other, C::One},
        {-1, C::One, C::One},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(pluralCategory(u"en", row.count), row.en) << row.count;
        EXPECT_EQ(pluralCategory(u"en_GB", row.count), row.en) << row.count;
        EXPECT_EQ(pluralCategory(u"ru_RU", row.count), row.ru) << row.count;
        // German has no rule here and falls to Other even for 1, like the languages with a single
        // form.
        for (const char16_t *other : {u"ja", u"ko", u"vi", u"zh_CN", u"zh_TW", u"de"}) {
            EXPECT_EQ(pluralCategory(other, row.count), C::Other) << row.count;
        }
    }
}

} // namespace
} // namespace vantrel::i18n
