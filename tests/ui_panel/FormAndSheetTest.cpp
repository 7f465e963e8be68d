/*
 * Checks the panel's input fields, form and bottom sheet on real widgets. Borders are read as
 * single pixels from a grab of the field, text arrives through the clipboard and synthetic key
 * events, and the sheet's place is compared as plain rectangles. Focus has to be real for the
 * border and Tab checks, so those tests show and activate their window first and stop if that
 * fails. Each test builds its own window, so no focus or error is carried from one to the next.
 */
#include "PanelUiSupport.h"
#include "support/WidgetShot.h"

#include "async/VirtualClock.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/panel/common/ApiRouteStatus.h"
#include "ui/panel/common/PanelBottomSheetRoute.h"
#include "ui/panel/common/PanelModalSheetSurface.h"
#include "ui/panel/common/PanelRefreshHelper.h"
#include "ui/panel/common/V2bInputField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vantrel::ui::panel::test {
namespace {

// The validator contract is an error text for a refused value and nullopt for an accepted one.
// Only the empty string is refused; a single space would pass.
std::optional<QString> requiredField(const QString &text)
{
    return text.isEmpty() ? std::optional<QString>(QStringLiteral("Required")) : std::nullopt;
}

// Renders the widget with its children into an image, so the colour read is the one really painted
// and not the one the style promises. The point counts image pixels, which equal widget units at a
// device pixel ratio of 1.
QColor pixelAt(QWidget &widget, QPoint point)
{
    return widget.grab().toImage().pixelColor(point);
}

// The four borders of the field (rest, focused, error, focused with error), the panel sheet's
// surface, the route status globe and the empty state, in one window for a look.
TEST(PanelFormTest, FieldBordersAndSheetInLightAndDark)
{
    for (const kit::ThemeMode mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        const bool dark = mode == kit::ThemeMode::dark;
        PanelWindow window(mode);
        window.resize(420, 720);
        // A container shade under the parts, so the sheet's surface and corners show.
        window.fill(mode, colour::Role::surfaceContainerHighest);
        auto *layout = new QVBoxLayout(&window);
        layout->setSpacing(12);
        V2bInputField *fields[4];
        const QString hints[4] = {QStringLiteral("E-mail"), QStringLiteral("Password (focused)"),
            QStringLiteral("Invite code (error)"), QStringLiteral("Code (error, focused)")};
        const QString icons[4] = {QStringLiteral("mail"), QStringLiteral("lock"),
            QStringLiteral("card_giftcard"), QStringLiteral("pin")};
        for (int i = 0; i < 4; ++i) {
            fields[i] = new V2bInputField(&window);
            fields[i]->setHintText(hints[i]);
            fields[i]->setPrefixIcon(icons[i]);
            fields[i]->setValidator(requiredField);
            layout->addWidget(fields[i]);
        }
        fields[0]->setText(QStringLiteral("demo@vantrel.test"));
        auto *suffix = new QLabel(QStringLiteral("Send"));
        fields[3]->setSuffixWidget(suffix);
        fields[1]->setObscureText(true);
        fields[1]->setText(QStringLiteral("secret"));

        // The clock is never advanced in this test, so nothing timed by it can change between the
        // two shots. It is declared before the host that uses it, and so outlives it.
        async::VirtualClock clock;
        kit::SnackBarHost snackBars(&window, clock);
        auto *statusRow = new QWidget(&window);
        auto *statusLayout = new QHBoxLayout(statusRow);
        // By the table in RouteStatusTest the first three resolve to checking, unconfigured and
        // proxy. The fourth has fallback links but neither needs a proxy nor names one.
        const ApiRouteStatusSnapshot snapshots[]
            = {{true, false, false, false, {}}, {false, true, false, false, {}},
                {false, true, true, true, QStringLiteral("socks5://127.0.0.1:17890")},
                {false, true, true, false, {}}};
        for (const auto &snapshot : snapshots) {
            auto *action = new ApiRouteStatusAction(snackBars, clock, 22, 4, statusRow);
            action->setSnapshot(snapshot);
            statusLayout->addWidget(action);
        }
        statusLayout->addStretch();
        layout->addWidget(statusRow);
        auto *empty = PanelRefreshHelper::emptyState(
            QStringLiteral("receipt_long"), [](const i18n::AppLocalizations &l) { return l.noData(); }, 0.1);
        empty->setMinimumHeight(150);
        layout->addWidget(empty);
        auto *sheetContent = new QLabel(QStringLiteral("Sheet content on the panel surface"));
        PanelModalSheetSurface::Options options;
        auto *sheet = new PanelModalSheetSurface(sheetContent, options, &window);
        sheet->setMinimumHeight(120);
        layout->addWidget(sheet);
        // Must come before any setFocus below: a widget in an inactive window does not hold the
        // keyboard focus, and the focused borders would not be painted.
        ASSERT_TRUE(window.showActive());

        // Fields 2 and 3 were given no text, so requiredField refuses them. Fields 0 and 1 are not
        // validated and keep their plain borders.
        fields[2]->validate();
        fields[3]->validate();
        EXPECT_TRUE(fields[2]->errorText().has_value());
        fields[1]->setFocus();
        // Lets the focus change and the repaints it causes be handled before pixels are read.
        QCoreApplication::processEvents();
        // One field's style serves for the comparisons with all four, since they sit under the
        // same theme.
        const V2bInputFieldStyle style = fields[0]->style();
        // The border at the middle of the top edge: outline, primary, error.
        EXPECT_EQ(pixelAt(*fields[0], {fields[0]->width() / 2, 0}), style.outline);
        // Row 1, not row 0: a border 1 wide does not reach it, so a match proves the width of 2 as
        // well as the colour.
        EXPECT_EQ(pixelAt(*fields[1], {fields[1]->width() / 2, 1}), style.focusOutline);
        EXPECT_EQ(pixelAt(*fields[2], {fields[2]->width() / 2, 0}), style.error);
        vantrel::test::saveWidgetShot(
            window, QStringLiteral("panel-common-fields-") + (dark ? u"dark" : u"light"));

        // Field 3 now has both error and focus, while field 2 keeps its error without focus.
        // Reading row 1 of both tells the two widths apart in the same colour.
        fields[3]->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(pixelAt(*fields[3], {fields[3]->width() / 2, 1}), style.error) << "2 wide when focused";
        EXPECT_NE(pixelAt(*fields[2], {fields[2]->width() / 2, 1}), style.error) << "1 wide at rest";
        vantrel::test::saveWidgetShot(
            window, QStringLiteral("panel-common-fields-error-focused-") + (dark ? u"dark" : u"light"));
    }
}

TEST(PanelFormTest, PasswordFilterTabAndEnter)
{
    PanelWindow window;
    window.resize(420, 240);
    auto *layout = new QVBoxLayout(&window);
    auto *email = new V2bInputField(&window);
    email->setValidator(requiredField);
    email->setKeyboardType(PanelKeyboardType::email);
    auto *password = new V2bInputField(&window);
    password->setObscureText(true);
    // The filter works on the pasted text as a whole: "a b\tc" loses its space and its tab and
    // becomes "abc", with the cursor behind the third character.
    password->setInputFilters({denyWhitespace()});
    password->setValidator(requiredField);
    password->setSemanticLabel(QStringLiteral("Password"));
    layout->addWidget(email);
    layout->addWidget(password);
    PanelForm form;
    // The fields are added from top to bottom. The email is both the first added and the first at
    // fault, so a refused submit must send the focus there.
    form.addField(email);
    form.addField(password);
    int submitted = 0;
    form.setOnSubmit([&] { ++submitted; });
    ASSERT_TRUE(window.showActive());

    QApplication::clipboard()->setText(QStringLiteral("a b\tc"));
    password->setFocus();
    // Pastes through the inner editor as a user would, since a call to setText would not show that
    // pasted input is filtered.
    password->editor()->paste();
    EXPECT_EQ(password->text(), QStringLiteral("abc"));
    EXPECT_EQ(password->editor()->cursorPosition(), 3);
    EXPECT_EQ(password->editor()->accessibleName(), QStringLiteral("Password"));

    // Enter with a field at fault submits nothing and sends the focus to the first one.
    QTest::keyClick(password->editor(), Qt::Key_Return);
    // The email is empty and fails, while the password holds "abc" and passes; the callback must
    // not run although only one field is wrong.
    EXPECT_EQ(submitted, 0);
    EXPECT_TRUE(email->editor()->hasFocus());
    EXPECT_EQ(email->errorText(), QStringLiteral("Required"));
    EXPECT_FALSE(password->errorText().has_value());

    QTest::keyClicks(email->editor(), QStringLiteral("demo@vantrel.test"));
    QTest::keyClick(email->editor(), Qt::Key_Tab);
    EXPECT_TRUE(password->editor()->hasFocus());
    // Key_Enter is the keypad's key and Key_Return, used above, the main one; both have to submit.
    QTest::keyClick(password->editor(), Qt::Key_Enter);
    EXPECT_EQ(submitted, 1);
    EXPECT_FALSE(email->errorText().has_value());
}

TEST(PanelSheetTest, BottomSheetFitsItsContentWithinItsShareOfTheWindow)
{
    // Returns the rectangle the route gives a sheet in a window area of 600 by 500; no window is
    // shown. A bare QWidget has no size hint of its own, so the minimum height and the Fixed
    // policy together make it ask a layout for exactly contentHeight.
    const auto place = [&](int contentHeight, double factor, bool lift) {
        auto *content = new QWidget;
        content->setMinimumHeight(contentHeight);
        content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        PanelModalSheetSurface::Options options;
        options.maxHeightFactor = factor;
        options.liftWithKeyboard = lift;
        auto *surface = new PanelModalSheetSurface(content, options);
        PanelBottomSheetRoute route(surface);
        return route.placeContent(QRect(0, 0, 600, 500));
    };
    // 100 of content plus 24 above and 24 below is 148, under the limit of 450, so the top edge
    // lies at 500 - 148 = 352.
    EXPECT_EQ(place(100, 0.9, false), QRect(0, 500 - 148, 600, 148)) << "content and the insets of 24";
    // The content asks for far more than the limit of 500 * 0.9 = 450, so the height is cut to
    // that and the top edge lies at 50.
    EXPECT_EQ(place(1000, 0.9, false), QRect(0, 50, 600, 450)) << "never above 90 % of the window";
    // A desktop has no on-screen keyboard: the lift is nothing, the limit the same.
    EXPECT_EQ(place(1000, 0.85, true), QRect(0, 75, 600, 425));
}

} // namespace
} // namespace vantrel::ui::panel::test
