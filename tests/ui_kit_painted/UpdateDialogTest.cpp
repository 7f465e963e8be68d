/*
 * Shows the update dialog on a real navigator and checks its layout, its ways of closing, its
 * texts and its painted colours. showUpdateDialog returns a pending result that becomes ready when
 * the dialog closes: true after the primary action, nothing after Escape or a tap outside. Whether
 * an update is forced and whether it has an address decide which actions exist and which ways out
 * are open. The tests reduce motion before the dialog is shown, so it is in place at once, and
 * reach it through the navigator's top route.
 */
#include "ui/kit/painted/UpdateDialog.h"
#include "async/AsyncTestSupport.h"
#include "support/PointerDrag.h"
#include "support/WidgetShot.h"
#include "ui/kit/controls/ButtonBase.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui_kit_navigation/NavigationTestSupport.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QWindow>

#include <functional>

#include <gtest/gtest.h>

using namespace vantrel::ui::kit;
using vantrel::async::testing::resultOf;
using vantrel::test::dragInWindow;
using vantrel::test::NavigatorWindow;

namespace {

// The two flags vary between tests and the rest is a complete set of texts. Callers change single
// fields afterwards where a test needs it.
UpdateDialogParams updateParams(
    bool forced, bool hasUrl, QString body = QStringLiteral("Faster rules.\nFixes."))
{
    UpdateDialogParams params;
    params.tagName = QStringLiteral("v2.4.0");
    params.body = std::move(body);
    params.forceUpdate = forced;
    params.hasDownloadUrl = hasUrl;
    // With this on, the secondary action offers not to be reminded again; with it off it reads
    // Cancel.
    params.allowNoLongerRemind = true;
    params.downloadUnavailableText
        = QStringLiteral("Update download address is unavailable. Check update config.");
    params.downloadUnavailableActionText = QStringLiteral("Download unavailable");
    return params;
}

// Null when the top route is of another kind or there is none, so a test can also use it to ask
// whether the dialog is still up.
UpdateDialog *shownDialog(NavigatorWindow &window)
{
    auto *route = dynamic_cast<UpdateDialogRoute *>(window.navigator->top());
    return route != nullptr ? static_cast<UpdateDialog *>(route->content()) : nullptr;
}

// What a label shows, markup or not.
QString shownText(const QLabel *label)
{
    // Markup is turned back into plain text, so a test compares what a reader sees whichever
    // format the label uses.
    return label->textFormat() == Qt::PlainText
        ? label->text()
        : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
}

QString modeName(ThemeMode mode)
{
    return mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
}

// How far apart two colours are, channel by channel.
int colourDistance(QColor a, QColor b)
{
    // The largest single channel difference, from 0 to 255. It is not a sum, so a limit of 12
    // holds for each channel by itself.
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Escape goes where the keyboard is: the route's layer holds it once the
// dialog is shown, not the dialog.
void pressEscape(NavigatorWindow &window)
{
    // The fatal checks leave only this helper, not the test that called it. They need a function
    // that returns nothing.
    auto *route = dynamic_cast<UpdateDialogRoute *>(window.navigator->top());
    ASSERT_NE(route, nullptr);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // Makes sure that the key really goes to this route: with the focus elsewhere, a dialog that
    // stays open would prove nothing.
    ASSERT_TRUE(focused == route->layer() || route->layer()->isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key_Escape);
}

TEST(UpdateDialogTest, WidthFollowsTheWindowAndActionsTheWidth)
{
    struct Case {
        double window;
        double width;
    };
    // One window width for each of the three dialog widths.
    for (const Case c : {Case {800, 360}, Case {1000, 420}, Case {1400, 520}}) {
        EXPECT_DOUBLE_EQ(resolveUpdateDialogLayout(c.window).width, c.width) << c.window;
    }
    const UpdateDialogLayout layout = resolveUpdateDialogLayout(1000);
    EXPECT_EQ(layout.horizontalInset, 24);
    EXPECT_EQ(layout.actionHeight, 56);

    // The same three windows again, now with a real dialog. As the dialog widens from 360 to 420
    // to 520, its two actions change their arrangement.
    for (const auto &[windowWidth, arrangement] : {std::pair {800, UpdateDialog::Arrangement::ratioRow},
             std::pair {1000, UpdateDialog::Arrangement::stacked},
             std::pair {1400, UpdateDialog::Arrangement::endBar}}) {
        NavigatorWindow window({windowWidth, 700});
        window.scope->setReducedMotion(true);
        window.show();
        auto shown = showUpdateDialog(window.navigator, updateParams(false, true));
        UpdateDialog *dialog = shownDialog(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->width(), static_cast<int>(resolveUpdateDialogLayout(windowWidth).width));
        EXPECT_EQ(dialog->arrangement(), arrangement) << windowWidth;
        if (arrangement == UpdateDialog::Arrangement::ratioRow) {
            // 4 : 6 with 12 between.
            const int secondary = dialog->secondaryAction()->width();
            const int primary = dialog->primaryAction()->width();
            // 360 wide less 24 of inset on each side leaves 312. Less the gap of 12 that is 300,
            // which 4 : 6 splits into 120 and 180.
            EXPECT_EQ(secondary + primary + 12, dialog->width() - 48);
            // Two pixels of tolerance, since whole pixel widths cannot hit the ratio at every
            // size.
            EXPECT_NEAR(secondary * 6.0 / 4.0, primary, 2.0);
        } else if (arrangement == UpdateDialog::Arrangement::stacked) {
            // "Don't remind again" and the download do not fit side by side
            // in 372: they stack, aligned to the end.
            EXPECT_LT(dialog->secondaryAction()->y(), dialog->primaryAction()->y());
            // QRect's right edge is the last pixel inside, hence the extra 1: in a dialog of 420
            // it is 395.
            EXPECT_EQ(dialog->primaryAction()->geometry().right(), dialog->width() - 24 - 1);
        } else {
            EXPECT_LT(dialog->secondaryAction()->x(), dialog->primaryAction()->x());
            EXPECT_EQ(dialog->primaryAction()->geometry().right(), dialog->width() - 24 - 1);
        }
        QTest::mouseClick(dialog->primaryAction(), Qt::LeftButton);
        ASSERT_TRUE(shown.isReady());
        // The download answers true, the same in all three arrangements.
        EXPECT_EQ(resultOf(shown), std::optional<bool>(true));
    }
}

// A forced update with an address leaves one way out. There is no secondary action, and Escape, a
// pop and a tap outside are each tried without effect.
TEST(UpdateDialogTest, ForcedWithAnAddressCannotBeClosedOtherwise)
{
    NavigatorWindow window({1000, 700});
    window.scope->setReducedMotion(true);
    // The window has to be active, as pressEscape sends its key to the widget that has the focus.
    ASSERT_TRUE(window.showActive());
    auto shown = showUpdateDialog(window.navigator, updateParams(true, true));
    UpdateDialog *dialog = shownDialog(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->secondaryAction(), nullptr);
    EXPECT_EQ(dialog->arrangement(), UpdateDialog::Arrangement::fullWidth);
    EXPECT_EQ(dialog->primaryAction()->width(), dialog->width() - 48);
    EXPECT_EQ(dialog->notice(), nullptr);

    pressEscape(window);
    window.navigator->maybePop();
    // The point 2, 2 is in the window's corner, well outside the centred dialog.
    vantrel::test::tapAt(static_cast<UpdateDialogRoute *>(window.navigator->top())->layer(), QPoint(2, 2));
    // A close that was merely queued would show up here, before the result is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.isReady());
    EXPECT_EQ(shownDialog(window), dialog);

    QTest::mouseClick(dialog->primaryAction(), Qt::LeftButton);
    ASSERT_TRUE(shown.isReady());
    EXPECT_EQ(resultOf(shown), std::optional<bool>(true));
}

// Without an address the download is disabled, so a forced dialog needs another way out: it gets
// the secondary action back, and Escape closes it.
TEST(UpdateDialogTest, ForcedWithoutAnAddressShowsTheNoticeAndEscapeCloses)
{
    NavigatorWindow window({800, 700});
    window.scope->setReducedMotion(true);
    ASSERT_TRUE(window.showActive());
    auto shown = showUpdateDialog(window.navigator, updateParams(true, false, QString()));
    UpdateDialog *dialog = shownDialog(window);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->secondaryAction(), nullptr);
    EXPECT_FALSE(dialog->primaryAction()->isEnabled());
    EXPECT_EQ(dialog->primaryAction()->text(), QStringLiteral("Download unavailable"));
    EXPECT_EQ(dialog->primaryAction()->iconName(), QStringLiteral("link_off"));
    ASSERT_NE(dialog->notice(), nullptr);
    EXPECT_TRUE(dialog->notice()->isVisibleTo(dialog));
    // An empty body is replaced by a standing sentence, so the notes are not left blank.
    EXPECT_EQ(shownText(dialog->notesLabel()), QStringLiteral("Discover the new version"));
    EXPECT_EQ(dialog->secondaryAction()->text(), QStringLiteral("Don't remind again"));

    // A tap outside does not close a forced update; Escape does.
    vantrel::test::tapAt(static_cast<UpdateDialogRoute *>(window.navigator->top())->layer(), QPoint(2, 2));
    EXPECT_FALSE(shown.isReady());
    pressEscape(window);
    ASSERT_TRUE(shown.isReady());
    // Nothing is not the same as false: the caller can tell a dialog that was dismissed from one
    // that was answered.
    EXPECT_EQ(resultOf(shown), std::nullopt);
}

TEST(UpdateDialogTest, UnforcedClosesOnOutsideTapWithNothingAndTagLineNamesThePlatform)
{
    NavigatorWindow window({1400, 800});
    window.scope->setReducedMotion(true);
    window.show();
    // The notes come from outside the dialog, so tags in them must appear as characters and not as
    // formatting.
    UpdateDialogParams params = updateParams(false, true, QStringLiteral("<b>plain</b>"));
    params.tagName.clear();
    params.allowNoLongerRemind = false;
    auto shown = showUpdateDialog(window.navigator, params);
    UpdateDialog *dialog = shownDialog(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width(), 520);
    EXPECT_EQ(shownText(dialog->notesLabel()), QStringLiteral("<b>plain</b>")) << "markup shows as written";
    // An empty tag name leaves the line with its leading space and the platform in brackets.
    EXPECT_EQ(dialog->tagLabel()->text(), QStringLiteral(" (") + updatePlatformName() + QStringLiteral(")"));
    EXPECT_EQ(dialog->secondaryAction()->text(), QStringLiteral("Cancel"));
    vantrel::test::tapAt(static_cast<UpdateDialogRoute *>(window.navigator->top())->layer(), QPoint(2, 2));
    ASSERT_TRUE(shown.isReady());
    EXPECT_EQ(resultOf(shown), std::nullopt);

    EXPECT_EQ(
        updatePlatformName(QStringLiteral("windows"), QStringLiteral("winnt")), QStringLiteral("Windows"));
    EXPECT_EQ(updatePlatformName(QStringLiteral("macos"), QStringLiteral("darwin")), QStringLiteral("macOS"));
    // The first name is no platform name here, so the second one settles it. The line after shows
    // that a system unknown by both gives an empty text, not the raw name.
    EXPECT_EQ(updatePlatformName(QStringLiteral("debian"), QStringLiteral("linux")), QStringLiteral("Linux"));
    EXPECT_EQ(updatePlatformName(QStringLiteral("haiku"), QStringLiteral("haiku")), QString());
}

// Notes edited on the web end their lines with CR LF (or CR alone): each ending is one break, no
// blank line between. The type and its line spacing grow with the text scale, a live change too.
TEST(UpdateDialogTest, NotesAndNoticeKeepTheirLineHeightsWhateverEndsTheirLinesAndGrowWithTheText)
{
    const struct {
        const char *name;
        QString ending;
        double scale;
    } rows[] = {{"LF", QStringLiteral("\n"), 1.0}, {"CRLF", QStringLiteral("\r\n"), 1.0},
        {"CR", QStringLiteral("\r"), 1.0}, {"CRLF, text 1.4", QStringLiteral("\r\n"), 1.4}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        NavigatorWindow window({1400, 900});
        window.scope->setReducedMotion(true);
        window.show();
        const QStringList four {QStringLiteral("One."), QStringLiteral("Two."), QStringLiteral("Three."),
            QStringLiteral("Four.")};
        // Both flags are off: without an address the dialog carries the notice, whose text gets
        // the same line ending as the notes.
        UpdateDialogParams params = updateParams(false, false, four.join(row.ending));
        params.downloadUnavailableText
            = QStringLiteral("Unavailable.") + row.ending + QStringLiteral("Check.");
        auto shown = showUpdateDialog(window.navigator, params);
        UpdateDialog *dialog = shownDialog(window);
        ASSERT_NE(dialog, nullptr);
        QCoreApplication::processEvents();
        // The theme is replaced while the dialog is up, so this row tests that open labels follow
        // a new text scale.
        if (row.scale != 1.0) {
            window.scope->setTheme(buildClientTheme(
                vantrel::colour::makeScheme(0xFF4A90E2u, vantrel::colour::Variant::tonalSpot, false),
                ThemeMode::light, row.scale));
            QCoreApplication::processEvents();
        }
        // Four lines of 14.5 at 1.7, two of 13 at 1.45, times the scale: what the label's own
        // spacing is does not matter.
        const struct {
            const char *name;
            QLabel *label;
            int lines;
            double size;
            double lineHeight;
        } cases[] = {{"notes", dialog->notesLabel(), 4, 14.5, 14.5 * 1.7},
            {"notice", dialog->notice()->findChild<QLabel *>(), 2, 13, 13 * 1.45}};
        for (const auto &c : cases) {
            ASSERT_NE(c.label, nullptr) << c.name;
            // Four lines of 14.5 * 1.7 = 24.65 make 98.6, and 138 at scale 1.4. The tolerance is
            // one pixel per line. If CR LF counted as two breaks, the notes would have seven lines
            // and about 172.
            EXPECT_NEAR(
                c.label->heightForWidth(c.label->width()), c.lines * c.lineHeight * row.scale, c.lines)
                << c.name;
            // The height alone could hide an extra break in squeezed lines, so the lines are
            // counted as well.
            EXPECT_EQ(shownText(c.label).split(u'\n').size(), c.lines) << c.name;
            // The type itself must grow, not just the spacing: 14.5 becomes 20.3 at scale 1.4.
            EXPECT_NEAR(QFontInfo(c.label->font()).pixelSize(), c.size * row.scale, 1.5) << c.name;
        }
    }
}

TEST(UpdateDialogTest, AFocusedActionIsMarkedByAThickBorderAndTheSecondaryFills)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        NavigatorWindow window({1400, 800}, mode);
        window.scope->setReducedMotion(true);
        // Without an active window setFocus would not give the action the focus, and the focused
        // look would not appear.
        ASSERT_TRUE(window.showActive());
        auto shown = showUpdateDialog(window.navigator, updateParams(false, true));
        UpdateDialog *dialog = shownDialog(window);
        ASSERT_NE(dialog, nullptr);
        const Theme &theme = window.scope->theme();
        // Read off the dialog: an action paints over what is under it.
        const auto pixel = [dialog](QWidget *widget, QPoint at) {
            return dialog->grab().toImage().pixelColor(widget->mapTo(dialog, at));
        };
        ButtonBase *secondary = dialog->secondaryAction();
        ButtonBase *primary = dialog->primaryAction();
        // Halfway down the left edge, where the border runs straight and no rounded corner
        // disturbs the sample.
        const int middle = secondary->height() / 2;

        // At rest: a thin outline-variant line and no fill.
        const QColor low = theme.color(vantrel::colour::Role::surfaceContainerLow);
        // The resting line covers only the pixel at 0, so the pixel at 2 already shows the
        // dialog's own colour. The same pixel turns into border once the action has the focus.
        EXPECT_LT(colourDistance(pixel(secondary, {2, middle}), low), 12) << "1 px line, then the dialog";

        secondary->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // Three pixels of primary border, then the primary-container fill (under the focus layer).
        const QColor border = theme.color(vantrel::colour::Role::primary);
        const QColor fill = theme.color(vantrel::colour::Role::primaryContainer);
        for (const int x : {0, 1, 2}) {
            EXPECT_LT(colourDistance(pixel(secondary, {x, middle}), border), 40) << "border at " << x;
        }
        // Six pixels in is past the border of three. The wide limit of 40 allows for the focus
        // layer that tints the fill.
        EXPECT_LT(colourDistance(pixel(secondary, {6, middle}), fill), 40) << "filled inside";
        const ButtonStyle focused = secondary->style();
        // The content colour is read from the style, since the pixels of a label blend with what
        // is behind them.
        EXPECT_EQ(focused.content, theme.color(vantrel::colour::Role::onPrimaryContainer));

        primary->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // The primary action uses another border colour than the secondary: its border has to
        // stand out from the action's own fill.
        const QColor onPrimary = theme.color(vantrel::colour::Role::onPrimary);
        for (const int x : {0, 1, 2}) {
            EXPECT_LT(colourDistance(pixel(primary, {x, middle}), onPrimary), 40) << "border at " << x;
        }
        // Moving the focus must undo the thick border and the fill, not just add them to the other
        // action.
        EXPECT_LT(colourDistance(pixel(secondary, {2, middle}), low), 12) << "the secondary is back at rest";
        EXPECT_FALSE(vantrel::test::saveWidgetShot(
            window, QStringLiteral("kit5-update-primary-focused-") + modeName(mode))
                         .isEmpty());
        secondary->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        EXPECT_FALSE(vantrel::test::saveWidgetShot(
            window, QStringLiteral("kit5-update-secondary-focused-") + modeName(mode))
                         .isEmpty());
    }
}

TEST(UpdateDialogTest, ADragOverTheNotesSelectsThemAndOneBesideThemScrolls)
{
    // Installed as the application root installs it, before the dialog shows.
    BaseScrollBehaviorInstallation scrolling;
    NavigatorWindow window({800, 600});
    window.scope->setReducedMotion(true);
    window.show();
    QStringList notes;
    // Sixty lines of 24.65 come to at least 1479, far more than a window of 600 can hold, so the
    // notes have to scroll.
    for (int i = 1; i <= 60; ++i) {
        notes << QStringLiteral("%1. A change worth reading and copying").arg(i);
    }
    auto shown = showUpdateDialog(window.navigator, updateParams(false, true, notes.join(u'\n')));
    UpdateDialog *dialog = shownDialog(window);
    ASSERT_NE(dialog, nullptr);
    // Found by its object name, so renaming the notes' scroll area breaks this test.
    auto *area = dialog->findChild<QScrollArea *>(QStringLiteral("updateNotes"));
    ASSERT_NE(area, nullptr);
    // Lets the layout settle; the scroll bar's range is not final before that.
    QCoreApplication::processEvents();
    QScrollBar *bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the notes are longer than the dialog";
    QLabel *label = dialog->notesLabel();

    // Ten pixels into the label from its top left corner is on the first line. Both points are in
    // window coordinates, where the drag takes place.
    const QPoint onText = label->mapTo(&window, QPoint(10, 10));
    EXPECT_TRUE(dragInWindow(window, onText, onText + QPoint(0, 150), [&] {
        return label->hasSelectedText();
    })) << "the drag selects";
    // A drag can select and scroll at the same time, so the selection alone would not prove that
    // the notes stood still.
    EXPECT_EQ(bar->value(), 0) << "and the notes stay where they are";

    // Beside the text, in the margin, the same drag moves the notes.
    const QPoint beside = area->viewport()->mapTo(&window, QPoint(4, area->viewport()->height() - 20));
    EXPECT_TRUE(dragInWindow(window, beside, beside - QPoint(0, 150), [&] { return bar->value() > 0; }));
}

TEST(UpdateDialogTest, Shots)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        for (const bool forced : {false, true}) {
            NavigatorWindow window({1000, 640}, mode);
            window.scope->setReducedMotion(true);
            window.show();
            auto shown = showUpdateDialog(window.navigator,
                updateParams(forced, !forced,
                    QStringLiteral("Rules load twice as fast.\r\nThe tray shows the active profile.\r\nFixes "
                                   "for connections that stayed open after a profile switch.")));
            QCoreApplication::processEvents();
            // The state and the theme are both in the name, so the four pictures do not overwrite
            // one another.
            const QString name
                = QStringLiteral("kit5-update-%1-%2")
                      .arg(forced ? QStringLiteral("unavailable") : QStringLiteral("plain"),
                          mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark"));
            EXPECT_FALSE(vantrel::test::saveWidgetShot(window, name).isEmpty());
        }
    }
}

} // namespace
