#include "LocalizationFixture.h"

#include "i18n/CatalogueRegistry.h"
#include "i18n/MessageLookup.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vantrel::i18n {
namespace {

TEST_F(LocalizationTest, EnglishTextFunctionsJoinTheirArguments)
{
    const AppLocalizations texts = load(u"en"_s);
    struct Row {
        QString actual, expected;
    };
    const Row rows[] = {
        {texts.retryAfterSeconds(12, 2), u"Retry in 12s (attempt 2/5)"_s},
        {texts.retryStopped(3), u"Retry stopped (attempt 3/5)"_s},
        {texts.portTip(u"Mixed Port"_s), u"Mixed Port must be between 1024 and 49151"_s},
        {texts.urlTip(QString()), u" must be a url"_s},
        {texts.selectedCountTitle(u"1"_s), u"1 items have been selected"_s},
        {texts.trafficResetInDays(1), u"Traffic resets in 1 days"_s},
        {texts.panelCachedConfigStale(QString()), u"Cached cloud configuration is older than  days"_s},
        {texts.deleteTip(u" profile "_s), u"Are you sure you want to delete the current  profile ?"_s},
        {texts.minutesAgo(1), u"1 minute ago"_s},
        {texts.minutesAgo(0), u"0 minutes ago"_s},
        {texts.minutesAgo(21), u"21 minutes ago"_s},
        {texts.yearsAgo(2), u"2 years ago"_s},
        {u"5"_s + texts.entries(), u"5 entries"_s},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(row.actual, row.expected);
    }
}

// Texts read before any catalogue is registered are the built-in defaults, not a
// failure; the same holds for a locale that no catalogue serves.
TEST_F(LocalizationTest, DefaultsAnswerWhereNoCatalogueServes)
{
    for (const bool loadUnserved : {false, true}) {
        if (loadUnserved) {
            load(u"de_DE"_s);
        }
        const AppLocalizations texts = appLocalizations();
        EXPECT_EQ(texts.myTickets(), u"我的工单"_s);
        EXPECT_EQ(texts.loginWelcomeSubtitle(), u"LoginWelcomeSubtitle"_s);
        EXPECT_EQ(texts.orderStatus4(), u"Offset/Credited"_s);
        EXPECT_EQ(texts.retryAfterSeconds(12, 2), u"Retry in 12s (attempt 2/5)"_s);
        EXPECT_EQ(texts.minutesAgo(1), u"1 minute ago"_s);
        EXPECT_EQ(texts.minutesAgo(7), u"7 minutes ago"_s);
        EXPECT_EQ(Localization::instance().textForName(u"dashboard"_s), u"dashboard"_s);
    }
}

TEST_F(LocalizationTest, TheEnglishCatalogueReplacesTheDefaults)
{
    const AppLocalizations texts = load(u"en_US"_s);
    EXPECT_EQ(texts.myTickets(), u"My Tickets"_s);
    EXPECT_EQ(texts.loginWelcomeSubtitle(), u"Log in to manage your subscription and nodes"_s);
    EXPECT_EQ(texts.ticketSubmit(), u"Submit Ticket"_s);
    // Status 4 is a paid order, credited like status 3.
    EXPECT_EQ(texts.orderStatus4(), u"Credited"_s);
    EXPECT_EQ(texts.delete_(), u"Delete"_s);
    EXPECT_EQ(texts.tip(), u"tip"_s);
    EXPECT_EQ(texts.landingProxyFlowTip(),
        u"When enabled: Device -> subscription node -> landing proxy -> target website\n"
        u"Only one landing proxy can be enabled at a time"_s);
}

TEST_F(LocalizationTest, ComputedNamesAnswerTheirTextOrThemselves)
{
    load(u"en"_s);
    Localization &localization = Localization::instance();
    struct Row {
        QString name, expected;
    };
    const Row rows[] = {
        {u"action_tun"_s, u"TUN"_s},
        {u"expand"_s, u"Standard"_s},
        {u"rule"_s, u"Rule"_s},
        {u"zh_TW"_s, u"中文繁體"_s},
        {u"ko"_s, u"한국어"_s},
        {u"fruitSaladScheme"_s, u"FruitSalad"_s},
        {u"noSuchMessage"_s, u"noSuchMessage"_s},
        {u"Rule"_s, u"Rule"_s},
        {u"actionTun"_s, u"actionTun"_s},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(localization.textForName(row.name), row.expected) << row.name.toStdString();
    }
    EXPECT_EQ(localization.message(u"fallback text"_s, QString(), {}), u"fallback text"_s);
}

// The English plural forms of the defaults follow the English rule under any locale:
// by the Russian rule 21 is "one", which would read "1 minute ago".
TEST_F(LocalizationTest, DefaultPluralsUseTheEnglishRuleUnderAnyLocale)
{
    for (const QString &locale : {u"de"_s, u"pt_BR"_s}) {
        const AppLocalizations texts = load(locale);
        EXPECT_EQ(texts.minutesAgo(21), u"21 minutes ago"_s) << locale.toStdString();
        EXPECT_EQ(texts.daysAgo(1), u"1 day ago"_s);
        EXPECT_EQ(texts.hoursAgo(0), u"0 hours ago"_s);
    }
}

// A catalogue that lacks names, as one being written does: what it lacks reads as the
// English catalogue's text, in English grammar, and never as a raw name, a Chinese
// built-in default or the text of a locale registered before it.
TEST_F(LocalizationTest, AShortCatalogueShowsEnglishForWhatItLacks)
{
    load(u"zh_CN"_s);
    static constexpr Piece pieces[] = {{-1, u"Меню"}};
    static constexpr FormSpec forms[] = {{PluralCategory::Other, 0, 1}};
    static constexpr EntrySpec entries[] = {{u"menu", 0, -1, 0, 1}};
    static constexpr CatalogueData data {u"ru", true, u"en", entries, forms, pieces};
    const MessageLookup shortRussian(data, findExact(u"en"_s));
    Localization &localization = Localization::instance();
    localization.registerLocale(u"ru"_s, [&](const QString &) { return &shortRussian; });
    localization.setDefaultLocale(u"ru"_s);

    const AppLocalizations texts = appLocalizations();
    struct Row {
        QString actual, expected;
    };
    const Row rows[] = {
        {texts.menu(), u"Меню"_s},
        {texts.myTickets(), u"My Tickets"_s},
        {texts.loginWelcomeSubtitle(), u"Log in to manage your subscription and nodes"_s},
        {texts.orderStatus4(), u"Credited"_s},
        {texts.leavePaymentTitle(), u"Leave payment?"_s},
        {texts.retryAfterSeconds(12, 2), u"Retry in 12s (attempt 2/5)"_s},
        // By the Russian rule 21 is "one"; the English text keeps the English rule.
        {texts.minutesAgo(21), u"21 minutes ago"_s},
        {texts.minutesAgo(1), u"1 minute ago"_s},
        {localization.textForName(u"dashboard"_s), u"Dashboard"_s},
        {localization.textForName(u"action_tun"_s), u"TUN"_s},
        {localization.textForName(u"noSuchMessage"_s), u"noSuchMessage"_s},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(row.actual, row.expected);
    }
    EXPECT_EQ(shortRussian.size(), 1);
    EXPECT_FALSE(shortRussian.contains(u"myTickets"));
}

// The vocabulary as the rest of the system relies on it.
TEST(EnglishCatalogue, HoldsTheWholeVocabulary)
{
    const MessageLookup *english = findExact(u"en"_s);
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->size(), 759);

    const CatalogueData &defaults = defaultTexts();
    EXPECT_EQ(defaults.entries.size(), 602u);
    int differing = 0, chinese = 0, withArguments = 0;
    for (const auto &entry : defaults.entries) {
        const QString name = QString::fromUtf16(entry.name.data(), qsizetype(entry.name.size()));
        ASSERT_TRUE(english->contains(name)) << name.toStdString();
        ASSERT_EQ(english->argumentCount(name), entry.argCount) << name.toStdString();
        withArguments += entry.argCount > 0;
        if (entry.argCount > 0) {
            continue;
        }
        const QString builtIn = evaluateEntry(defaults, entry, {}, u"en");
        if (builtIn != english->text(name, {})) {
            ++differing;
            chinese += builtIn.front().unicode() >= 0x4e00;
        }
    }
    EXPECT_EQ(withArguments, 33);
    EXPECT_EQ(differing, 56);
    EXPECT_EQ(chinese, 37);
    EXPECT_EQ(english->argumentCount(u"loginPrompt"), 1);
    EXPECT_EQ(english->text(u"loginPrompt", {u"the panel"_s}), u"Login to the panel"_s);
}

// A catalogue's plural map chooses by its own locale's rule, with Other for a
// category it does not give.
TEST(CatalogueEntry, PluralFormsFollowTheCatalogueLocale)
{
    static constexpr Piece pieces[]
        = {{0, u""}, {-1, u" файл"}, {0, u""}, {-1, u" файла"}, {0, u""}, {-1, u" файлов"}};
    static constexpr FormSpec forms[] = {{PluralCategory::One, 0, 2}, {PluralCategory::Few, 2, 2},
        {PluralCategory::Many, 4, 2}, {PluralCategory::Other, 2, 2}};
    static constexpr EntrySpec entries[] = {{u"files", 1, 0, 0, 4}};
    static constexpr CatalogueData data {u"ru", true, u"", entries, forms, pieces};
    const MessageLookup russian(data);
    EXPECT_EQ(russian.text(u"files", {1}), u"1 файл"_s);
    EXPECT_EQ(russian.text(u"files", {3}), u"3 файла"_s);
    EXPECT_EQ(russian.text(u"files", {11}), u"11 файлов"_s);
    EXPECT_EQ(russian.text(u"files", {21}), u"21 файл"_s);
    // A missing argument reads as empty instead of failing.
    EXPECT_EQ(russian.text(u"files", {}), u" файлов"_s);
    EXPECT_EQ(russian.text(u"Files", {1}), std::nullopt);
}

} // namespace
} // namespace vantrel::i18n
