/*
 * Checks that a colour box gives the widgets inside it a theme of their own, grown from a seed
 * colour, while the window outside keeps its theme. Changes start at the window's ThemeScope, pass
 * through the box's ThemeOverride and reach the listeners below it. The tests compare theme
 * addresses to see which source a widget uses, and colours to see what was grown. ColorSchemeBox
 * is also checked for its layout, its selection and its system entry, and the last test saves a
 * row of boxes in each brightness.
 */
#include "PaintedTestSupport.h"
#include "support/WidgetShot.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeOverride.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/SelectIcon.h"
#include "ui/kit/painted/ColorSchemeBox.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel::ui::kit;
using vantrel::colour::Role;
using vantrel::test::PaintedWindow;

namespace {

TEST(SwatchTest, OverrideWinsInsideItsSubtreeOnlyAndFollowsTheBrightness)
{
    PaintedWindow window;
    auto *outside = new QWidget(&window);
    auto *inside = new QWidget;
    auto *box = new PrimaryColorBox(QColor(0xE0, 0x40, 0x40), inside, &window);
    // Addresses are compared, not values: a widget must refer to the very theme of its source, or
    // it would miss a later change.
    EXPECT_EQ(&themeOf(outside), &window.scope->theme());
    EXPECT_EQ(&themeOf(inside), &box->themeOverride().theme());
    const QColor ownPrimary = themeOf(inside).color(Role::primary);
    EXPECT_NE(ownPrimary, themeOf(outside).color(Role::primary));
    EXPECT_GT(ownPrimary.red(), ownPrimary.blue()) << "grown from the red seed";
    EXPECT_FALSE(themeOf(inside).dark());

    // The spy has to be in place before the window changes. The override keeps its seed but grows
    // its scheme again for the new brightness, and it must say so exactly once.
    QSignalSpy changed(&box->themeOverride(), &ThemeOverride::themeChanged);
    window.scope->setTheme(vantrel::test::paintedTheme(ThemeMode::dark));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(themeOf(inside).dark());
}

TEST(SwatchTest, ListenersUnderAnOverrideFollowItNotTheWindow)
{
    PaintedWindow window;
    auto *inside = new QWidget;
    auto *box = new PrimaryColorBox(QColor(0xE0, 0x40, 0x40), inside, &window);
    auto *part = new QWidget(inside);
    int changes = 0;
    auto *listener = new ThemeListener(part, [&changes] { ++changes; });
    EXPECT_EQ(&listener->theme(), &box->themeOverride().theme());

    // Setting up the listener may already have called back, so the count starts afresh just before
    // the change under test.
    changes = 0;
    window.scope->setTheme(vantrel::test::paintedTheme(ThemeMode::dark));
    EXPECT_EQ(changes, 1) << "told once, through the override, not again by the window";
    EXPECT_TRUE(listener->theme().dark());
    EXPECT_EQ(listener->theme().color(Role::primary), themeOf(part).color(Role::primary));
    EXPECT_NE(listener->theme().color(Role::primary), window.scope->theme().color(Role::primary));

    // Moved out of the subtree it takes the window's theme again.
    part->setParent(&window);
    // The move alone makes the listener look up its source again, with no theme change needed. The
    // count is reset once more because the move itself may be reported.
    EXPECT_EQ(&listener->theme(), &window.scope->theme());
    changes = 0;
    window.scope->setTheme(vantrel::test::paintedTheme(ThemeMode::light));
    EXPECT_EQ(changes, 1);
}

TEST(SwatchTest, SchemeBoxIsACardInTheSchemeWithPrimaryLeftAndSecondaryOverTertiaryRight)
{
    PaintedWindow window;
    auto *box = new ColorSchemeBox(QColor(0x2E, 0x7D, 0x32), false, &window);
    box->resize(box->sizeHint());
    window.show();
    // The 72 pixel swatch has 8 pixels of card on each side: 72 + 2 * 8 = 88.
    EXPECT_EQ(box->sizeHint(), QSize(88, 88));
    const Theme &scheme = themeOf(box->swatch());
    EXPECT_NE(scheme.color(Role::primary), window.scope->theme().color(Role::primary));
    const QImage image = box->swatch()->grab().toImage();
    ASSERT_EQ(image.size(), QSize(72, 72));
    EXPECT_EQ(box->swatch()->geometry().topLeft(), QPoint(8, 8));
    // The swatch is split at 36 both ways: primary fills the left half, secondary the upper right
    // quarter and tertiary the lower right. The sampled points keep well away from the edges,
    // where smoothing could blend two colours.
    EXPECT_EQ(image.pixelColor(18, 36), scheme.color(Role::primary));
    EXPECT_EQ(image.pixelColor(54, 20), scheme.color(Role::secondary));
    EXPECT_EQ(image.pixelColor(54, 52), scheme.color(Role::tertiary));
    EXPECT_NE(image.pixelColor(1, 1), scheme.color(Role::primary)) << "the corners are cut round";

    QSignalSpy pressed(box, &ColorSchemeBox::pressed);
    // A click is only reported. The box and its card both stay unselected until the owner calls
    // setSelected, so neither may toggle by itself.
    QTest::mouseClick(box->card(), Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_FALSE(box->isSelected()) << "the owner decides the selection";
    EXPECT_FALSE(box->card()->isChecked());

    auto *check = box->card()->findChild<SelectIcon *>();
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isVisible());
    box->setSelected(true);
    EXPECT_TRUE(check->isVisible());
    EXPECT_TRUE(box->card()->isChecked());
    EXPECT_EQ(check->fill(), scheme.color(Role::inversePrimary)) << "the check is drawn in the scheme";
    const auto plain = vantrel::model::CommonCardType::plain;
    // The look is built once from the scheme and once from the window's theme. The two must
    // differ, or a card that ignored its scheme would pass as well.
    EXPECT_EQ(box->card()->look(), cardStyle(scheme).look(plain, true, CardState::idle)) << "so is the card";
    EXPECT_NE(box->card()->look(), cardStyle(window.scope->theme()).look(plain, true, CardState::idle));
}

// The system entry grows its scheme from the system's colours as the window does: the palette's
// primary for the brightness (tone 40 light, 80 dark) when there is one, else the accent; a
// system entry without them is a mistake of its maker.
TEST(SwatchTest, TheSystemEntryGrowsFromTheSystemsColours)
{
    const vantrel::colour::Argb accent = 0xFF00897Bu;
    using vantrel::colour::TonalPalette;
    // Red against the bluish green accent, so that a box using the wrong source shows clearly
    // different colours.
    const TonalPalette red = TonalPalette::fromHueAndChroma(25, 60);
    const TonalPalette grey = TonalPalette::fromHueAndChroma(25, 4);
    const vantrel::colour::CorePalette palette {red, red, red, grey, grey, red};
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        PaintedWindow window(mode);
        const bool dark = mode != ThemeMode::light;
        // Each system entry is paired with a box grown from the plain colour it should have used.
        // The first has no palette and falls back to the accent; the next one has both, and there
        // the palette must win.
        auto *fromAccent = new ColorSchemeBox(
            std::nullopt, false, &window, vantrel::colour::SystemColourState {std::nullopt, accent});
        auto *asAccent = new ColorSchemeBox(QColor::fromRgba(accent), false, &window);
        auto *fromPalette = new ColorSchemeBox(
            std::nullopt, false, &window, vantrel::colour::SystemColourState {palette, accent});
        // The tone follows the window's brightness, so the matching seed is different in the two
        // rounds of the loop.
        auto *asPalette
            = new ColorSchemeBox(QColor::fromRgba(palette.primary.tone(dark ? 80 : 40)), false, &window);
        window.show();
        for (const Role role : {Role::primary, Role::secondary, Role::tertiary}) {
            EXPECT_EQ(themeOf(fromAccent->swatch()).color(role), themeOf(asAccent->swatch()).color(role));
            EXPECT_EQ(themeOf(fromPalette->swatch()).color(role), themeOf(asPalette->swatch()).color(role));
        }
        // Shows that the two sources really lead to different schemes; otherwise the comparisons
        // above could not tell which one was used.
        EXPECT_NE(themeOf(fromAccent->swatch()).color(Role::primary),
            themeOf(fromPalette->swatch()).color(Role::primary));
    }
    // Neither a seed nor system colours leaves nothing to grow from, and the constructor throws
    // instead of choosing a colour.
    EXPECT_THROW(ColorSchemeBox(std::nullopt, false), std::logic_error);
}

TEST(SwatchTest, Shots)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        PaintedWindow window(mode);
        const Theme &theme = window.scope->theme();
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, theme.color(vantrel::colour::Role::surfaceContainerLow));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto *row = new QHBoxLayout(&window);
        // One system entry that has only an accent, then three plain seeds of which the first is
        // selected, so the picture shows the check beside unselected boxes.
        row->addWidget(new ColorSchemeBox(
            std::nullopt, false, nullptr, vantrel::colour::SystemColourState {std::nullopt, 0xFF00897Bu}));
        row->addWidget(new ColorSchemeBox(QColor(0x4A, 0x90, 0xE2), true));
        row->addWidget(new ColorSchemeBox(QColor(0xE0, 0x40, 0x40), false));
        row->addWidget(new ColorSchemeBox(QColor(0x2E, 0x7D, 0x32), false));
        // Four boxes of 88 take 352 of the 400 pixels; the rest goes to margins and spacing.
        window.resize(400, 110);
        window.show();
        const QString name = mode == ThemeMode::light ? QStringLiteral("kit5-swatches-light")
                                                      : QStringLiteral("kit5-swatches-dark");
        EXPECT_FALSE(vantrel::test::saveWidgetShot(window, name).isEmpty());
    }
}

} // namespace
