#include "NavigationTestSupport.h"
#include "ui/kit/navigation/AnimatedCrossSlide.h"
#include "ui/kit/overlay/CommonPopup.h"
#include "ui/kit/overlay/CommonPopupMenu.h"

#include <gtest/gtest.h>

#include <QPushButton>

using namespace vantrel::ui::kit;
using vantrel::test::finishAnimations;
using vantrel::test::NavigatorWindow;

namespace {

TEST(PopupTest, PlacementKeepsTheContentInsideTheWindow)
{
    struct Row {
        const char *name;
        QPointF anchor;
        QSizeF content;
        QPointF expected;
    };
    const QSizeF area(800, 600);
    for (const Row &row : {
             Row {"free", {500, 100}, {200, 150}, {300, 100}},
             Row {"bottomRight", {790, 590}, {200, 150}, {584, 434}},
             Row {"topLeft", {50, -20}, {200, 150}, {0, 0}},
             Row {"tooWide", {700, 100}, {900, 150}, {0, 100}},
             Row {"tooTall", {500, 100}, {200, 700}, {300, 0}},
         }) {
        EXPECT_EQ(overflowAwarePosition(area, row.content, row.anchor), row.expected) << row.name;
    }
}

struct MenuWindow {
    NavigatorWindow window;
    CommonPopupBox *box = nullptr;
    QPushButton *target = nullptr;

    explicit MenuWindow(QList<PopupMenuItemData> items, QPoint targetAt = {770, 570})
    {
        window.scope->setReducedMotion(true);
        box = new CommonPopupBox(
            [this](CommonPopupBox::Open open) {
                target = new QPushButton(QStringLiteral("More"));
                QObject::connect(target, &QPushButton::clicked, target, [open] { open({}); });
                return target;
            },
            [items] { return new CommonPopupMenu(items); }, window.home);
        box->setGeometry(QRect(targetAt, QSize(40, 40)));
        EXPECT_TRUE(window.showActive());
    }

    CommonPopupMenu *openMenu()
    {
        QTest::mouseClick(target, Qt::LeftButton);
        auto *route = dynamic_cast<OverlayRoute *>(window.navigator->top());
        return route != nullptr ? qobject_cast<CommonPopupMenu *>(route->content()) : nullptr;
    }
};

TEST(PopupTest, LeafEntryClosesTheMenuBeforeItsActionRuns)
{
    bool menuWasGone = false;
    MenuWindow *shell = nullptr;
    MenuWindow menu({PopupMenuItemData {QStringLiteral("Edit"),
        [&] { menuWasGone = shell->window.navigator->routes().size() == 1 && !shell->box->isOpen(); }}});
    shell = &menu;
    CommonPopupMenu *card = menu.openMenu();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(menu.box->isOpen());
    QTest::mouseClick(card->items()->entries()[0], Qt::LeftButton);
    EXPECT_TRUE(menuWasGone);
}

TEST(PopupTest, MenuNearTheBottomRightKeepsItsMargins)
{
    MenuWindow menu({PopupMenuItemData {QStringLiteral("Edit"), [] {}},
        PopupMenuItemData {QStringLiteral("Delete"), [] {}, QStringLiteral("delete"), true}});
    CommonPopupMenu *card = menu.openMenu();
    ASSERT_NE(card, nullptr);
    const QRect area = menu.window.navigator->rect();
    const QRect placed = card->geometry();
    EXPECT_EQ(placed.right() + 1, area.width() - 16);
    EXPECT_EQ(placed.bottom() + 1, area.height() - 16);
    EXPECT_GE(placed.width(), 200);
    // Opened by the pointer, no entry shows a focus highlight; Tab reaches
    // the first.
    EXPECT_FALSE(card->items()->entries()[0]->hasFocus());
    auto *route = dynamic_cast<OverlayRoute *>(menu.window.navigator->top());
    ASSERT_NE(route, nullptr);
    EXPECT_TRUE(route->layer()->hasFocus()) << "the keyboard is the menu's all the same";
    QTest::keyClick(route->layer(), Qt::Key_Tab);
    EXPECT_TRUE(card->items()->entries()[0]->hasFocus());
}

TEST(PopupTest, OpenMenuFollowsItsTargetWhenTheWindowIsResized)
{
    MenuWindow menu({PopupMenuItemData {QStringLiteral("Edit"), [] {}}}, QPoint(400, 100));
    CommonPopupMenu *card = menu.openMenu();
    ASSERT_NE(card, nullptr);
    const auto expected = [&menu] {
        // Top-right corner 48 right of and 8 above the target's top-left.
        return menu.target->mapTo(menu.window.navigator, QPoint(0, 0)) + QPoint(48, -8);
    };
    EXPECT_EQ(card->geometry().topRight() + QPoint(1, 0), expected());
    menu.box->move(300, 150);
    QCoreApplication::processEvents();
    EXPECT_EQ(card->geometry().topRight() + QPoint(1, 0), expected());
    menu.window.resize(600, 400);
    menu.box->move(580, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(card->geometry().right() + 1, 600 - 16) << "pushed back inside the smaller window";
}

TEST(PopupTest, EntriesFollowTheirData)
{
    int pressed = 0;
    MenuWindow menu({PopupMenuItemData {QStringLiteral("Disabled")},
        PopupMenuItemData {QStringLiteral("More"), {}, {}, false,
            {PopupMenuItemData {QStringLiteral("Inner"), [&pressed] { ++pressed; }}}},
        PopupMenuItemData {QStringLiteral("Remove"), [] {}, QStringLiteral("delete"), true}});
    CommonPopupMenu *card = menu.openMenu();
    ASSERT_NE(card, nullptr);
    const QList<PopupMenuEntry *> entries = card->items()->entries();
    ASSERT_EQ(entries.size(), 3);

    EXPECT_FALSE(entries[0]->isEnabled());
    EXPECT_EQ(entries[0]->contentColor().alpha(), 77);
    QTest::mouseClick(entries[0], Qt::LeftButton);
    EXPECT_TRUE(menu.box->isOpen()) << "a disabled entry cannot be pressed";

    EXPECT_FALSE(entries[1]->isLast());
    EXPECT_TRUE(entries[2]->isLast()) << "no divider after the last entry";
    EXPECT_DOUBLE_EQ(entries[2]->pressOverlay(), 2 * entries[1]->pressOverlay());
    EXPECT_DOUBLE_EQ(entries[2]->hoverOverlay(), 2 * entries[1]->hoverOverlay());

    // An entry with sub-entries opens them even without an action of its own.
    EXPECT_TRUE(entries[1]->isEnabled());
    QTest::mouseClick(entries[1], Qt::LeftButton);
    finishAnimations(menu.window);
    EXPECT_TRUE(menu.box->isOpen());
    EXPECT_TRUE(card->items()->isSubMenuShown());
    EXPECT_EQ(card->items()->subMenuTitle(), QStringLiteral("More"));
    PopupMenuItems *sub = card->items()->subMenu();
    ASSERT_NE(sub, nullptr);
    QPointer<PopupMenuItems> firstList = sub;
    QTest::mouseClick(card->items()->backButton(), Qt::LeftButton);
    finishAnimations(menu.window);
    EXPECT_FALSE(card->items()->isSubMenuShown());
    EXPECT_EQ(card->items()->subMenu(), sub) << "going back keeps the sub-menu's entries";
    // Opened again, the sub-menu is a fresh list; the closed one is on its
    // way out and is not what the user presses.
    QTest::mouseClick(entries[1], Qt::LeftButton);
    finishAnimations(menu.window);
    EXPECT_FALSE(firstList) << "the closed list is gone";
    PopupMenuItems *reopened = card->items()->subMenu();
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(reopened->isVisible());
    QTest::mouseClick(reopened->entries()[0], Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(menu.box->isOpen());
}

TEST(PopupTest, PressOutsideClosesAndTheNextOpeningStartsOnTheMainList)
{
    MenuWindow menu({PopupMenuItemData {
        QStringLiteral("More"), {}, {}, false, {PopupMenuItemData {QStringLiteral("Inner"), [] {}}}}});
    CommonPopupMenu *card = menu.openMenu();
    QTest::mouseClick(card->items()->entries()[0], Qt::LeftButton);
    auto *route = dynamic_cast<OverlayRoute *>(menu.window.navigator->top());
    vantrel::test::tapAt(route->layer(), QPoint(5, 5));
    EXPECT_FALSE(menu.box->isOpen());
    finishAnimations(menu.window);
    CommonPopupMenu *again = menu.openMenu();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->items()->isSubMenuShown());
}

} // namespace
