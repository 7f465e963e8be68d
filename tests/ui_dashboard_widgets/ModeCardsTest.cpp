// The outbound-mode selectors and the quick switches with their sheets.
#include "WidgetsFixture.h"
#include "ui/dashboard/widgets/CardText.h"
#include "ui/dashboard/widgets/OutboundMode.h"
#include "ui/dashboard/widgets/OutboundModeV2.h"
#include "ui/kit/Colors.h"
#include "ui/kit/TooltipText.h"
#include "ui/kit/controls/Radio.h"
#include "ui/kit/controls/Switch.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui_kit_painted/PaintedTestSupport.h"

#include <QLabel>
#include <QTest>

using namespace std::chrono_literals;

namespace vantrel::ui::dashboard::test {
namespace {

// Checks that the mode and switch cards and the stored configuration stay in step, whichever side
// changes first. The helpers read and write the providers directly, past the cards, so a test can
// compare what a card shows with what is stored. Tests change state through a click, a key, the
// controller or a provider, then look at a second card over the same value. The sheet helpers
// expect one open sheet at a time, so each sheet is closed before the next card is pressed.
class ModeCardsTest : public WidgetsTest {
protected:
    model::Mode mode() { return configs().patchClashConfigProvider().ref().mode; }
    bool tunFlag() { return configs().patchClashConfigProvider().ref().tun.enable; }
    // Writes the flag without a card or the controller. The whole configuration is copied and one
    // field changed, so the other settings keep their values.
    void setTun(bool on)
    {
        configs().patchClashConfigProvider().updateState(
            [on](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
                model::ClashConfig next = config;
                next.tun.enable = on;
                return next;
            });
    }
    // The sheet on top of the navigator, settled.
    kit::AdaptiveSheetScaffold *sheet()
    {
        settle();
        // Takes the first sheet found anywhere in the window, or null when there is none; with two
        // open it could be the wrong one.
        return window->findChild<kit::AdaptiveSheetScaffold *>();
    }
    // Object names in the order findChildren gives them, so comparing lists checks the order as
    // well as the set. Without a sheet the list is empty.
    QStringList sheetRows()
    {
        QStringList names;
        if (kit::AdaptiveSheetScaffold *open = sheet()) {
            for (const kit::ListItem *row : open->findChildren<kit::ListItem *>()) {
                names << row->objectName();
            }
        }
        return names;
    }
    // A failed ASSERT here leaves only this helper; the calling test runs on with the failure
    // recorded.
    void closeSheet()
    {
        window->navigator->pop();
        settle();
        ASSERT_TRUE(until([&] { return sheet() == nullptr; }));
    }
};

TEST_F(ModeCardsTest, DirectModeMarksTheThirdRowAndSegmentInTertiaryColoursWhileARuleGlobalBarSelectsNone)
{
    openWindow();
    // Set before the cards are placed, so direct is the first mode they see and no fade is under
    // way when the colours are read.
    h.controller->changeMode(model::Mode::direct);
    auto *list = place(new OutboundMode(*h.controller), 240);
    auto *bar = place(new OutboundModeV2(*h.controller), 360);
    // The start button's bar knows only rule and global.
    kit::CommonTabBar<model::Mode> startBar(
        {{model::Mode::rule, QStringLiteral("Rule")}, {model::Mode::global, QStringLiteral("Global")}},
        mode(), {}, kit::TabBarLook {});

    EXPECT_EQ(list->selectedRow(), 2);
    EXPECT_EQ(bar->tabBar()->selectedIndex(), 2);
    // Direct is not among this bar's two entries, so the selection is empty rather than falling
    // back to the first one.
    EXPECT_EQ(startBar.selectedIndex(), std::nullopt);
    EXPECT_FALSE(bar->isAnimating());
    EXPECT_EQ(bar->shownColor(), theme().color(colour::Role::tertiaryContainer));
    EXPECT_EQ(bar->tabBar()->thumbColor(), theme().color(colour::Role::tertiaryContainer));
    // The strip behind the segments takes the thumb's colour at half opacity, not a colour role of
    // its own.
    EXPECT_EQ(bar->stripColor(), kit::opacity50(theme().color(colour::Role::tertiaryContainer)));
    const QList<QColor> labels = bar->labelColors();
    // Stops the test before the indexing below could run past the end of a shorter list.
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[2], theme().color(colour::Role::onTertiaryContainer));
    EXPECT_EQ(labels[0], theme().color(colour::Role::onSurface));

    // A row of the list chooses through the controller; both cards follow.
    QTest::mouseClick(list->rows()[0]->tile(), Qt::LeftButton);
    settle();
    // The stored mode is checked as well as both cards: a list that only moved its own mark would
    // fail here. Positions run rule 0, global 1, direct 2.
    EXPECT_EQ(mode(), model::Mode::rule);
    EXPECT_EQ(list->selectedRow(), 0);
    EXPECT_EQ(bar->tabBar()->selectedIndex(), 0);
    // So does a segment of the bar.
    const QRectF global = bar->tabBar()->segmentRect(1);
    // The segment's centre is in the bar's own coordinates, which is what mouseClick expects for
    // that widget.
    QTest::mouseClick(bar->tabBar(), Qt::LeftButton, {}, global.center().toPoint());
    settle();
    EXPECT_EQ(mode(), model::Mode::global);
    // The click went to the bar, so the list can only have moved to row 1 by following the stored
    // mode.
    EXPECT_EQ(list->selectedRow(), 1);
}

TEST_F(ModeCardsTest, RuleToGlobalFadesTheThumbAndTheStripOver300Ms)
{
    openWindow(kit::ThemeMode::light, true);
    h.controller->changeMode(model::Mode::rule);
    auto *bar = place(new OutboundModeV2(*h.controller), 360);
    const QColor secondary = theme().color(colour::Role::secondaryContainer);
    const QColor darkened = window->scope->common().darken3PrimaryContainer();
    // With equal end colours there would be no fade to see, and the halfway checks below could not
    // hold.
    ASSERT_NE(secondary, darkened);
    // The first look comes without a fade.
    EXPECT_FALSE(bar->isAnimating());
    EXPECT_EQ(bar->shownColor(), secondary);

    h.controller->changeMode(model::Mode::global);
    ASSERT_TRUE(bar->isAnimating());
    // At 0 ms the fade has begun but must still show the old colour, so there is no jump when the
    // mode changes.
    vantrel::test::stepAnimationsTo(*bar, 0);
    EXPECT_TRUE(sameColour(bar->shownColor(), secondary));
    vantrel::test::stepAnimationsTo(*bar, 150);
    const QColor halfway = bar->shownColor();
    // Halfway, at 150 of 300 ms, the colour need only be clearly apart from both ends. The exact
    // mix is not fixed, so the test does not depend on the easing curve.
    EXPECT_FALSE(sameColour(halfway, secondary, 4));
    EXPECT_FALSE(sameColour(halfway, darkened, 4));
    // Thumb and strip are compared with the same halfway colour, which shows that they move
    // together in one fade.
    EXPECT_EQ(bar->tabBar()->thumbColor(), halfway);
    EXPECT_EQ(bar->stripColor(), kit::opacity50(halfway));
    vantrel::test::stepAnimationsTo(*bar, 300);
    EXPECT_TRUE(sameColour(bar->shownColor(), darkened));
    // Segment 1 is global, now selected, and takes the text colour that goes with the primary
    // container; the unselected rule label is back to the plain surface colour.
    EXPECT_TRUE(sameColour(bar->labelColors()[1], theme().color(colour::Role::onPrimaryContainer)));
    EXPECT_TRUE(sameColour(bar->labelColors()[0], theme().color(colour::Role::onSurface)));
}

TEST_F(ModeCardsTest, TunQuickSwitchAndAnotherViewOfTheFlagShowEachOthersChangeAtOnce)
{
    openWindow();
    setTun(false);
    auto *quick = place(new TUNButton(*h.controller, standInRows()));
    // Another card over the same flag, as the options drawer shows one.
    auto *other = place(new TUNButton(*h.controller, standInRows()));
    EXPECT_FALSE(quick->switchControl()->isChecked());

    // No settle() follows the click: the flag and the other card must have changed by the time the
    // click returns.
    QTest::mouseClick(quick->switchControl(), Qt::LeftButton);
    EXPECT_TRUE(tunFlag());
    EXPECT_TRUE(other->switchControl()->isChecked());
    // A write of the flag elsewhere.
    setTun(false);
    EXPECT_FALSE(quick->switchControl()->isChecked());
    EXPECT_FALSE(other->switchControl()->isChecked());
    // Only TUN changed.
    EXPECT_EQ(configs().patchClashConfigProvider().ref().tun.stack, model::ClashConfig {}.tun.stack);

    // Space toggles the focused switch.
    other->switchControl()->setFocus(Qt::TabFocusReason);
    // This time the second card is the one operated and the first must follow, so the link is
    // shown to work both ways.
    QTest::keyClick(other->switchControl(), Qt::Key_Space);
    EXPECT_TRUE(tunFlag());
    EXPECT_TRUE(quick->switchControl()->isChecked());
}

TEST_F(ModeCardsTest, SystemProxyAndVpnSwitchesWriteTheirOwnFlags)
{
    openWindow();
    // Starts the proxy flag at true, so the click below has to turn it off.
    configs().networkSettingProvider().updateState([](model::NetworkProps props) {
        props.systemProxy = true;
        return props;
    });
    auto *proxy = place(new SystemProxyButton(*h.controller, standInRows()));
    auto *vpn = place(new VpnButton(*h.controller, standInRows()));
    EXPECT_TRUE(proxy->switchControl()->isChecked());
    QTest::mouseClick(proxy->switchControl(), Qt::LeftButton);
    EXPECT_FALSE(configs().networkSettingProvider().ref().systemProxy);
    EXPECT_FALSE(proxy->switchControl()->isChecked());

    // The VPN flag is not set by this test, so the click is checked against the opposite of
    // whatever it was.
    const bool vpnBefore = configs().vpnSettingProvider().ref().enable;
    EXPECT_EQ(vpn->switchControl()->isChecked(), vpnBefore);
    QTest::mouseClick(vpn->switchControl(), Qt::LeftButton);
    EXPECT_EQ(configs().vpnSettingProvider().ref().enable, !vpnBefore);
    // The VPN settings have a systemProxy field of their own, separate from the network one
    // switched above; neither click may touch it.
    EXPECT_EQ(configs().vpnSettingProvider().ref().systemProxy, model::VpnProps {}.systemProxy);
    EXPECT_EQ(vpn->card()->infoHeader()->label()->text(), QStringLiteral("VPN"));
}

TEST_F(ModeCardsTest, APressOpensTheCardsOptionsSheetWithItsRows)
{
    openWindow();
    OptionRows rows = standInRows();
    // These two cards get the full set of rows; the VPN system proxy row is cleared only
    // afterwards, for the third card.
    auto *tun = place(new TUNButton(*h.controller, rows));
    auto *proxy = place(new SystemProxyButton(*h.controller, rows));
    // A row the settings screen does not hand in is left out.
    rows.vpnSystemProxyItem = {};
    auto *vpn = place(new VpnButton(*h.controller, rows));

    // Each case gives the card, the title its sheet must show and the rows in order. The VPN case
    // lists two rows because its system proxy row was cleared above.
    const struct {
        const char *name;
        QuickSwitchCard *card;
        QString title;
        QStringList rows;
    } cases[] = {
        {"TUN", tun, QStringLiteral("TUN"), {QStringLiteral("TUNItem"), QStringLiteral("TunStackItem")}},
        {"system proxy", proxy, QStringLiteral("System proxy"),
            {QStringLiteral("SystemProxyItem"), QStringLiteral("BypassDomainItem")}},
        {"VPN", vpn, QStringLiteral("VPN"), {QStringLiteral("VPNItem"), QStringLiteral("TunStackItem")}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const bool before = row.card->switchControl()->isChecked();
        // Pressed near the top left corner; without a point the click would land in the card's
        // centre.
        QTest::mouseClick(row.card->card(), Qt::LeftButton, {}, QPoint(20, 20));
        ASSERT_TRUE(until([&] { return sheet() != nullptr; }));
        EXPECT_EQ(sheet()->titleLabel()->text(), row.title);
        EXPECT_EQ(sheetRows(), row.rows);
        // Opening the options leaves the switch alone.
        EXPECT_EQ(row.card->switchControl()->isChecked(), before);
        // The next case waits for a sheet to be present, and one left open would satisfy that wait
        // at once with the wrong title and rows.
        closeSheet();
    }
}

} // namespace
} // namespace vantrel::ui::dashboard::test
