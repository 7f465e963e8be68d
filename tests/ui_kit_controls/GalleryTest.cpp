/*
 * Draws the gallery of controls into image files and then checks that it can be used from the
 * keyboard and by a screen reader. Two tests produce pictures, one of the state sheet and the
 * gallery window in both theme modes, the other of the gallery with words taken from two
 * catalogues. The last test walks the focus chain with real Tab presses and asks each widget on it
 * for its accessible name and role. The locale test switches the shared localization and therefore
 * resets it when it is done.
 */
#include "Gallery.h"

#include "ControlTestSupport.h"
#include "i18n/AppLocalizations.h"
#include "i18n/Localization.h"
#include "support/WidgetShot.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/controls/Radio.h"
#include "ui/kit/controls/Switch.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QHash>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel::ui::kit;

namespace {

// An unset variable and an empty one both lead to the default folder next to the binary directory.
// The path is created with its parents, and a folder that already exists is fine, so this can be
// called before each save.
QString shotDir()
{
    QString dir = qEnvironmentVariable("VANTREL_SHOT_DIR");
    if (dir.isEmpty()) {
        dir = QStringLiteral(VANTREL_BIN_DIR "/../test-shots");
    }
    QDir().mkpath(dir);
    return dir;
}

} // namespace

TEST(GalleryTest, EveryControlInEveryStateInLightAndDark)
{
    // The kit fonts must be in place before anything is drawn, or the text in the pictures would
    // come out in some other font.
    ASSERT_TRUE(loadKitFonts());
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const QImage sheet = vantrel::test::stateSheet(mode);
        // A null image has no pixels to save or sample, so the test stops here.
        ASSERT_FALSE(sheet.isNull());
        const QString name = mode == ThemeMode::light ? QStringLiteral("controls-states-light.png")
                                                      : QStringLiteral("controls-states-dark.png");
        EXPECT_TRUE(sheet.save(QDir(shotDir()).absoluteFilePath(name), "PNG"));
        // The sheet is painted on the theme's surface.
        EXPECT_EQ(
            sheet.pixelColor(2, 2), vantrel::test::controlTheme(mode).color(vantrel::colour::Role::surface));
    }
    // The sheet above is a ready-made image; this pass shows the real window and captures it. Each
    // gallery lives for one turn of the loop, so the two modes share no widgets.
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        vantrel::test::GalleryWindow gallery(vantrel::test::controlTheme(mode));
        gallery.show();
        vantrel::test::saveWidgetShot(gallery,
            mode == ThemeMode::light ? QStringLiteral("controls-gallery-light")
                                     : QStringLiteral("controls-gallery-dark"));
    }
}

// The gallery in the words of two catalogues, one in Han characters and one in
// Hangul, to look at glyphs and label widths the English shots cannot show.
TEST(GalleryTest, LocaleShotsInTraditionalChineseAndKorean)
{
    using vantrel::i18n::AppLocalizations;
    ASSERT_TRUE(loadKitFonts());
    for (const QString &locale : {QStringLiteral("zh_TW"), QStringLiteral("ko")}) {
        // Loading also makes this catalogue the current one for text that controls look up
        // themselves, which is why the test ends with a reset.
        const AppLocalizations texts = AppLocalizations::load(vantrel::i18n::LocaleId::fromText(locale));
        // The keys must match the gallery's English letter for letter, since they are looked up as
        // plain strings. The empty-port message is composed from two entries: the port word is
        // passed into the general "empty" tip.
        const QHash<QString, QString> words {
            {QStringLiteral("Submit"), texts.submit()},
            {QStringLiteral("Retry"), texts.retry()},
            {QStringLiteral("Add"), texts.add()},
            {QStringLiteral("Reset"), texts.reset()},
            {QStringLiteral("Save"), texts.save()},
            {QStringLiteral("Select all"), texts.selectAll()},
            {QStringLiteral("Allow LAN"), texts.allowLan()},
            {QStringLiteral("Rule"), texts.rule()},
            {QStringLiteral("Delay"), texts.delay()},
            {QStringLiteral("Chain"), texts.proxyChains()},
            {QStringLiteral("Mixed port"), texts.mixedPort()},
            {QStringLiteral("Port cannot be empty"), texts.emptyTip(texts.port())},
            {QStringLiteral("Password"), texts.password()},
            {QStringLiteral("At least 8 characters"), texts.passwordLengthTip()},
            {QStringLiteral("Log level"), texts.logLevel()},
            {QStringLiteral("Text scale"), texts.textScale()},
            {QStringLiteral("Groups"), texts.proxyGroup()},
            {QStringLiteral("Proxy"), texts.proxies()},
            {QStringLiteral("Auto select"), texts.autoSelect()},
            {QStringLiteral("Fallback"), texts.fallback()},
            {QStringLiteral("System proxy"), texts.systemProxy()},
            {QStringLiteral("Undo"), texts.undo()},
            {QStringLiteral("Copy link"), texts.copyLink()},
        };
        // The second argument of the lookup is the fallback: "Submit" gives the catalogue's word,
        // while a word missing from the table comes back unchanged. The table is captured by
        // reference and outlives both galleries made in the loop below.
        const auto translate = [&words](const QString &english) { return words.value(english, english); };
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            vantrel::test::GalleryWindow gallery(vantrel::test::controlTheme(mode), translate);
            gallery.show();
            // The words come from the catalogue, the mode name among them.
            auto *radio = gallery.findChild<Radio *>();
            ASSERT_NE(radio, nullptr);
            EXPECT_EQ(radio->accessibleName(), texts.rule());
            // The two-argument form fills both placeholders in one go, giving for example
            // "controls-gallery-zh_TW-light". An empty result counts as a shot that was not saved.
            EXPECT_FALSE(vantrel::test::saveWidgetShot(gallery,
                QStringLiteral("controls-gallery-%1-%2")
                    .arg(locale, mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark")))
                             .isEmpty());
        }
    }
    // Localization is shared by the whole process, so the last loaded language would otherwise
    // leak into later tests.
    vantrel::i18n::Localization::instance().reset();
}

// Starts on the first widget of the expected chain and compares the real focus with the chain
// after each Tab, then checks the accessibility data of the same widgets.
TEST(GalleryTest, TabReachesEveryControlInOrderAndEachHasANameAndRole)
{
    vantrel::test::GalleryWindow gallery(vantrel::test::controlTheme(ThemeMode::light));
    gallery.show();
    gallery.activateWindow();
    // Focus moves between widgets of an active window, and activation arrives through the event
    // loop, so the test has to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gallery));
    const QList<QWidget *> chain = gallery.focusChain();
    // Guards against a short or empty chain, with which the loops below would pass while checking
    // next to nothing.
    ASSERT_GT(chain.size(), 20);
    // Entry 0 gets focus by hand, so the loop starts at 1: the first Tab must land on entry 1.
    chain.first()->setFocus(Qt::TabFocusReason);
    for (qsizetype i = 1; i < chain.size(); ++i) {
        // The key goes to whatever holds focus now, as it would for a user. The assert stops at
        // the first wrong step, because the steps after it would be off as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), chain.at(i))
            << "step " << i << " reached " << QApplication::focusWidget()->metaObject()->className();
    }
    for (QWidget *focusable : chain) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focusable);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << focusable->metaObject()->className();
        // Client is the generic role Qt gives a plain widget, so finding it means the control does
        // not say what it is.
        EXPECT_NE(accessible->role(), QAccessible::Client) << focusable->metaObject()->className();
    }

    // Space on the gallery's switch flips it and reports the new value.
    auto *toggle = gallery.findChild<Switch *>();
    ASSERT_NE(toggle, nullptr);
    toggle->setFocus(Qt::TabFocusReason);
    QSignalSpy toggled(toggle, &QAbstractButton::toggled);
    QTest::keyClick(toggle, Qt::Key_Space);
    // Must be an assert, since the next line reads the first recorded signal.
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
}
