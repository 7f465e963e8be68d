/*
 * Checks cards and their info headers as live widgets. Each test builds a themed window, creates
 * the widget and reads back what it reports once events or setters have acted on it. The colours
 * come from one table that a parameterised test walks in light and dark, comparing three things
 * per row: the look the card reports, the look its style builder gives and a pixel of the painted
 * card. The tests that give the card keyboard focus first wait for the window to become active,
 * because Qt hands out focus only in an active window.
 */
#include "PageTestSupport.h"
#include "ui/kit/Colors.h"
#include "ui/kit/TooltipText.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/InfoHeader.h"
#include "ui/kit/lists/SelectIcon.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

using namespace vantrel;
using namespace vantrel::ui::kit;
using colour::Role;
using model::CommonCardType;

namespace {

// One row of the colour table. Type, selected and state are what the card is put into; the fields
// after them are what it must then show. The name becomes the suffix of the test's name, so it
// must be unique and hold only letters, digits or underscores.
struct CardCase {
    const char *name;
    CommonCardType type;
    bool selected;
    CardState state;
    // The primary share blended over the base, and which base.
    double share;
    // True takes surfaceContainerLow as the base, false takes surfaceContainer.
    bool overLow;
    // Border: none, or primary at this alpha (0..255), or the idle outline.
    enum class Border { none, primary, outlineVariant } border;
    // Read only when border is primary; the other rows carry 0 as a filler. 204 is 80 % of 255 and
    // 153 is 60 %.
    int borderAlpha;
};

// The colour rules of the cards, written out from the design rather than
// from the style builder.
const CardCase kCardCases[] = {
    {"filledSelectedPressed", CommonCardType::filled, true, CardState::pressed, 0.16, true,
        CardCase::Border::none, 0},
    {"filledSelectedHovered", CommonCardType::filled, true, CardState::hovered, 0.12, true,
        CardCase::Border::none, 0},
    {"filledSelectedIdle", CommonCardType::filled, true, CardState::idle, 0.12, true, CardCase::Border::none,
        0},
    {"filledPressed", CommonCardType::filled, false, CardState::pressed, 0.08, false, CardCase::Border::none,
        0},
    {"filledHovered", CommonCardType::filled, false, CardState::hovered, 0.05, false, CardCase::Border::none,
        0},
    {"filledFocused", CommonCardType::filled, false, CardState::focused, 0.05, false, CardCase::Border::none,
        0},
    {"filledIdle", CommonCardType::filled, false, CardState::idle, 0, false, CardCase::Border::none, 0},
    {"plainSelectedPressed", CommonCardType::plain, true, CardState::pressed, 0.14, true,
        CardCase::Border::primary, 204},
    {"plainSelectedHovered", CommonCardType::plain, true, CardState::hovered, 0.10, true,
        CardCase::Border::primary, 204},
    {"plainSelectedFocused", CommonCardType::plain, true, CardState::focused, 0.10, true,
        CardCase::Border::primary, 204},
    {"plainSelectedIdle", CommonCardType::plain, true, CardState::idle, 0.10, true, CardCase::Border::primary,
        255},
    {"plainPressed", CommonCardType::plain, false, CardState::pressed, 0.06, true, CardCase::Border::primary,
        153},
    {"plainHovered", CommonCardType::plain, false, CardState::hovered, 0.035, true, CardCase::Border::primary,
        153},
    {"plainFocused", CommonCardType::plain, false, CardState::focused, 0.035, true, CardCase::Border::primary,
        153},
    {"plainIdle", CommonCardType::plain, false, CardState::idle, 0, true, CardCase::Border::outlineVariant,
        0},
};

// Carries only the parameter type. The window is built in the test body, since each row needs one
// per theme mode.
class CardColours : public ::testing::TestWithParam<CardCase> { };

// Puts a live card into the state of the case the way a user would.
void enterState(CommonCard *card, CardState state)
{
    // Idle sends nothing and so relies on a card that has had no events yet. Pressed leaves the
    // button down, because the state has to last while the caller reads the colours; the caller
    // must send the release.
    switch (state) {
    case CardState::idle:
        break;
    case CardState::hovered:
        test::hoverOn(card, true, QPoint(40, 20));
        break;
    case CardState::focused:
        // The window's activation may already have handed it the focus,
        // which shows none; Tab brings it anew.
        card->clearFocus();
        card->setFocus(Qt::TabFocusReason);
        break;
    case CardState::pressed:
        QTest::mousePress(card, Qt::LeftButton, {}, QPoint(40, 20));
        break;
    }
}

TEST_P(CardColours, EachStatePaintsTheDesignedColours)
{
    const CardCase &c = GetParam();
    // Each mode gets a fresh window, so no hover, focus or press carries over from light to dark.
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        QWidget window;
        auto *scope = new ThemeScope(&window, test::pageTheme(mode));
        // The look is read straight after the event, with no wait for an animation to end, so
        // motion is reduced before the card exists.
        scope->setReducedMotion(true);
        const Theme &theme = scope->theme();
        auto *card = new CommonCard(c.type, new QLabel(QStringLiteral("Card")), &window);
        // An empty action is enough to make the card react. Without one it stays idle, and the
        // hovered and pressed rows would fail.
        card->setOnPressed([] {});
        card->setSelected(c.selected);
        card->setGeometry(10, 10, 160, 60);
        window.resize(200, 100);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        enterState(card, c.state);

        const QColor primary = theme.color(Role::primary);
        const QColor base = theme.color(c.overLow ? Role::surfaceContainerLow : Role::surfaceContainer);
        // A share of 0 takes the base itself, with no blend at all. For filledSelectedPressed this
        // is primary at 0.16 over surfaceContainerLow.
        const QColor background = c.share == 0 ? base : blendOver(primary, base, c.share);
        EXPECT_EQ(card->state(), c.state);
        const CardLook look = card->look();
        EXPECT_EQ(look.background, background);
        EXPECT_EQ(look, card->style().look(c.type, c.selected, c.state));
        switch (c.border) {
        case CardCase::Border::none:
            EXPECT_FALSE(look.border.has_value());
            break;
        case CardCase::Border::primary: {
            QColor border = primary;
            border.setAlpha(c.borderAlpha);
            // The reported border is an optional, so a card with no border fails here as well as
            // one with the wrong colour.
            EXPECT_EQ(look.border, border);
            break;
        }
        case CardCase::Border::outlineVariant: {
            QColor border = theme.color(Role::outlineVariant);
            // QColor stores 16 bits per channel and compares them all. 0.48 is stored as 31457 of
            // 65535, while the nearest whole alpha, 122 of 255, would be stored as 31354 and
            // compare unequal.
            border.setAlphaF(0.48);
            EXPECT_EQ(look.border, border);
            break;
        }
        }
        EXPECT_EQ(look.foreground, theme.color(c.selected ? Role::primary : Role::onSurfaceVariant));
        // The fill as painted, away from the border and the label.
        const QImage picture = card->grab().toImage();
        // The point lies 10 pixels in from the right and bottom edges of the 160 by 60 card. rgb()
        // reduces both sides to 8 bits per channel, the depth at which a picture can be compared.
        EXPECT_EQ(picture.pixelColor(150, 50).rgb(), background.rgb()) << test::modeText(mode).toStdString();
        if (c.state == CardState::pressed) {
            // Ends the press that enterState left open before the window goes away.
            QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(40, 20));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CardColours, ::testing::ValuesIn(kCardCases),
    [](const ::testing::TestParamInfo<CardCase> &row) { return std::string(row.param.name); });

// setOnPressed is not called here, which is what makes the card passive. The checks run while the
// button is still held, since after the release isDown() would be false for a reacting card too.
TEST(Card, WithoutAPressActionItStaysIdleAndLetsPressesThrough)
{
    QWidget window;
    new ThemeScope(&window, test::pageTheme(ThemeMode::light));
    auto *card = new CommonCard(CommonCardType::plain, new QLabel(QStringLiteral("x")), &window);
    card->resize(100, 40);
    window.show();
    test::hoverOn(card, true);
    QTest::mousePress(card, Qt::LeftButton);
    EXPECT_EQ(card->state(), CardState::idle);
    EXPECT_FALSE(card->isDown());
    QTest::mouseRelease(card, Qt::LeftButton);
}

// One click, one Space and one Return must each count once, giving 3.
TEST(Card, PressActionRunsByMouseAndKeyboard)
{
    QWidget window;
    new ThemeScope(&window, test::pageTheme(ThemeMode::light));
    auto *card = new CommonCard(CommonCardType::filled, new QLabel(QStringLiteral("x")), &window);
    int presses = 0;
    card->setOnPressed([&presses] { ++presses; });
    card->resize(100, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(card, Qt::LeftButton);
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card, Qt::Key_Space);
    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_EQ(presses, 3);
}

TEST(Card, SelectedOverlayShowsOnlyWhileSelectedAndRadiusZeroIsSquare)
{
    QWidget window;
    new ThemeScope(&window, test::pageTheme(ThemeMode::light));
    auto *card = new CommonCard(CommonCardType::plain, new QLabel(QStringLiteral("x")), &window);
    auto *overlay = new SelectIcon;
    card->setSelectedOverlay(overlay);
    card->resize(120, 60);
    window.show();
    EXPECT_FALSE(overlay->isVisible());
    card->setSelected(true);
    EXPECT_TRUE(overlay->isVisible());
    // The overlay is a child laid over the whole card, so its geometry equals the card's own
    // rectangle.
    EXPECT_EQ(overlay->geometry(), card->rect());
    card->setSelected(false);
    EXPECT_FALSE(overlay->isVisible());

    // The point (0.2, 0.2) tells the two radii apart. With a circular corner of 14 the arc's
    // centre is (14, 14), about 19.5 away from the point and so beyond the radius; a square corner
    // contains it.
    card->setRadius(0);
    EXPECT_TRUE(card->shape().contains(QPointF(0.2, 0.2)));
    card->setRadius(14);
    EXPECT_FALSE(card->shape().contains(QPointF(0.2, 0.2)));
}

TEST(Card, InfoHeaderCutLabelOffersItsTextOnLongPress)
{
    QWidget window;
    new ThemeScope(&window, test::pageTheme(ThemeMode::light));
    const QString label = QStringLiteral("A label far too long to fit in the narrow card it heads");
    auto *header = new InfoHeader(Info {label, QStringLiteral("info")}, {}, std::nullopt, &window);
    header->resize(160, 56);
    window.resize(300, 200);
    window.show();
    // Lets the layout run, because isCut() depends on the width the label finally gets.
    QCoreApplication::processEvents();
    TooltipText *text = header->label();
    ASSERT_TRUE(text->isCut());
    QSignalSpy shown(text, &TooltipText::tooltipShown);
    // The button stays down until the tooltip has been checked, since it is the holding that
    // brings it up. The spy is set before the press so that the signal can't be missed.
    QTest::mousePress(text, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(shown.wait(3000));
    ASSERT_NE(text->tooltip(), nullptr);
    EXPECT_EQ(text->tooltip()->message(), label);
    QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(4, 4));
}

// With actions the top and bottom insets go from 16 to 8, while left and right keep 16.
TEST(Card, InfoHeaderActionsTakeEightOffTheVerticalInsets)
{
    QWidget window;
    new ThemeScope(&window, test::pageTheme(ThemeMode::light));
    InfoHeader plain(Info {QStringLiteral("a"), {}}, {});
    InfoHeader withActions(Info {QStringLiteral("a"), {}}, {new QLabel(QStringLiteral("act"))});
    EXPECT_EQ(plain.insets(), QMarginsF(16, 16, 16, 16));
    EXPECT_EQ(withActions.insets(), QMarginsF(16, 8, 16, 8));
}

} // namespace
