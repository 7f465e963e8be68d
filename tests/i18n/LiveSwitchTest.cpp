/*
 * Checks that visible texts follow a change of locale at run time. The tests set up a label, an
 * accessor or a scope, switch the locale and read the result again. They act on one process-wide
 * Localization instance, so the fixture resets it around each test.
 */
#include "LocalizationFixture.h"

#include "i18n/LocalizationScope.h"
#include "i18n/LocalizedText.h"

#include <QLabel>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vantrel::i18n {
namespace {

TEST_F(LocalizationTest, ABoundLabelFollowsTheLocaleWithoutBeingRebuilt)
{
    load(u"de_DE"_s);
    QWidget root;
    auto *label = new QLabel(&root);
    // Binding fills the label at once. No German catalogue exists, so the accessor's built-in
    // Chinese text shows until English loads.
    bindText(label, [](const AppLocalizations &texts) { return texts.myTickets(); });
    EXPECT_EQ(label->text(), u"我的工单"_s);

    QSignalSpy changes(&Localization::instance(), &Localization::localeChanged);
    load(u"en"_s);
    EXPECT_EQ(label->text(), u"My Tickets"_s);
    EXPECT_EQ(changes.count(), 1);

    // Loading the current locale again is no change.
    load(u"en"_s);
    EXPECT_EQ(changes.count(), 1);

    // A label that is gone is no longer updated.
    delete label;
    load(u"de_DE"_s);
    // This switch still signals a change although no catalogue matches German.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(LocalizationTest, AccessorsTakenBeforeASwitchAnswerInTheNewLocale)
{
    const AppLocalizations before = load(u"de"_s);
    const AppLocalizations global = appLocalizations();
    load(u"en"_s);
    // Accessors keep no texts of their own, so copies taken under German answer in English.
    EXPECT_EQ(before.ticketSubmit(), u"Submit Ticket"_s);
    EXPECT_EQ(global.ticketSubmit(), u"Submit Ticket"_s);
}

TEST_F(LocalizationTest, ScreensFindTheAccessorThroughTheScope)
{
    QWidget root;
    QWidget page(&root);
    QLabel label(&page);
    // Without a scope above the widget, maybeOf gives null and of throws.
    EXPECT_EQ(AppLocalizations::maybeOf(&label), nullptr);
    EXPECT_THROW(AppLocalizations::of(&label), std::logic_error);

    // The system asks for a locale with a script; the scope resolves it to a
    // supported one and loads that.
    auto *scope = new LocalizationScope(&root, {LocaleId::fromText(u"en_Latn_US"_s)});
    EXPECT_EQ(Localization::instance().defaultLocale(), u"en"_s);
    EXPECT_EQ(AppLocalizations::maybeOf(&label), &scope->localizations());
    EXPECT_EQ(AppLocalizations::of(&label).myTickets(), u"My Tickets"_s);

    scope->setRequestedLocale(LocaleId::fromText(u"zh_CN"_s));
    EXPECT_EQ(Localization::instance().defaultLocale(), u"zh_CN"_s);
    // Clearing the request falls back to the system locales given at construction: en_Latn_US
    // resolves to en.
    scope->setRequestedLocale(std::nullopt);
    EXPECT_EQ(Localization::instance().defaultLocale(), u"en"_s);
}

} // namespace
} // namespace vantrel::i18n
