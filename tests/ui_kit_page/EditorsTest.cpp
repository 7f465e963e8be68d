/*
 * Drives the list and map editors as pages pushed on a navigator, from opening them to the value
 * they hand back when they are left. A push yields a task that becomes ready once the page is
 * popped, so tests of leaving check isReady() before they read the result. Input goes in through
 * clicks, keys, hand-made mouse events or direct calls on the page. After each step the pending
 * events and animations have to be run to their end before dialogs, buttons or items are looked
 * up. Timers of the editors run on a virtual clock, so a long hold takes no real time.
 */
#include "PageTestSupport.h"
#include "async/AsyncTestSupport.h"
#include "async/VirtualClock.h"
#include "ui/kit/controls/CommonCheckBox.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/ReorderableList.h"
#include "ui/kit/lists/SelectableRows.h"
#include "ui/kit/overlay/AddDialog.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/kit/page/InputPages.h"
#include "ui/kit/states/NullStatus.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>

using namespace vantrel;
using namespace vantrel::ui::kit;
using namespace std::chrono_literals;
using test::finishAnimations;
using test::NavigatorWindow;

namespace {

// A list editor opened as a page over a home page, on virtual time.
class ListEditorFixture : public ::testing::Test {
protected:
    // Brings up the window, pushes the page and settles it, so a test can act on the page at once.
    // It must return void, as ASSERT_TRUE leaves a function with a bare return.
    void open(const QStringList &items)
    {
        window = std::make_unique<NavigatorWindow>(QSize(700, 600));
        window->scope->setReducedMotion(true);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        page = new ListInputPage(QStringLiteral("DNS"), items, {}, clock);
        pushed.emplace(window->navigator->push<QStringList>(BaseNavigator::pageRouteFor(window->home, page)));
        settle();
    }

    // The first pass delivers queued calls, which may start animations. These are then taken to
    // their end, and the second pass delivers what their ending has queued.
    void settle()
    {
        QCoreApplication::processEvents();
        finishAnimations(*window);
        QCoreApplication::processEvents();
    }

    // Gives null when the row is of another type. The index follows the order of items(), so 0 is
    // the top row.
    CommonInputListItem *row(int index) const
    {
        return qobject_cast<CommonInputListItem *>(page->list()->row(index));
    }

    // Presses the Add button with the keyboard, types and submits.
    void addByKeyboard(const QString &text)
    {
        page->addButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(page->addButton(), Qt::Key_Space);
        settle();
        // The dialog exists only after the key press has been settled, so it can't be looked up
        // sooner.
        dialog = window->findChild<AddDialog *>();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->valueEdit()->editor(), text);
        QTest::keyClick(dialog->valueEdit()->editor(), Qt::Key_Return);
        settle();
    }

    // Declared before the window so that it is destroyed after it; the page in that window was
    // given this clock.
    async::VirtualClock clock;
    std::unique_ptr<NavigatorWindow> window;
    ListInputPage *page = nullptr;
    // Empty until open() has pushed the page. Its inner optional is the value the page returns.
    std::optional<QCoro::Task<std::optional<QStringList>>> pushed;
    // Turns null once the dialog is deleted, so a test can tell whether a submitted dialog is
    // still there.
    QPointer<AddDialog> dialog;
};

// Leaving without a change still returns the list itself, not an empty optional.
TEST_F(ListEditorFixture, LeavingAtOnceReturnsAnEqualList)
{
    open({QStringLiteral("a"), QStringLiteral("b")});
    QWidget *back = page->scaffold()->leadingButton();
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    settle();
    ASSERT_TRUE(pushed->isReady());
    EXPECT_EQ(async::testing::resultOf(*pushed), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(ListEditorFixture, ResetShowsOnlyWhileTheListDiffers)
{
    open({QStringLiteral("a"), QStringLiteral("b")});
    // The reset button is looked up afresh each time, since it is null while the items equal those
    // the page was opened with.
    EXPECT_EQ(page->resetButton(), nullptr);
    addByKeyboard(QStringLiteral("c"));
    EXPECT_EQ(page->items(), (QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    ASSERT_NE(page->resetButton(), nullptr);

    // Undone by hand: select the new entry and delete it.
    auto *check = row(2)->findChild<CommonCheckBox *>();
    QTest::mouseClick(check, Qt::LeftButton);
    settle();
    // The selection holds the values themselves, not their indices.
    EXPECT_EQ(page->selection(), QSet<QString> {QStringLiteral("c")});
    ASSERT_NE(page->deleteButton(), nullptr);
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->items(), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    // The list went from a, b to a, b, c and back. The button is gone again although edits were
    // made, so it follows a comparison with the first list and not a mark set by editing.
    EXPECT_EQ(page->resetButton(), nullptr);
}

TEST_F(ListEditorFixture, ResetAsksAndRestoresOnlyWhenConfirmed)
{
    open({QStringLiteral("a")});
    addByKeyboard(QStringLiteral("b"));
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    settle();
    // Popping the question with a bool stands for the user's answer, without looking up its
    // buttons. False leaves both entries; true, further down, brings back the single "a".
    window->navigator->pop(std::any(false));
    settle();
    EXPECT_EQ(page->items().size(), 2);
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    settle();
    window->navigator->pop(std::any(true));
    settle();
    EXPECT_EQ(page->items(), QStringList {QStringLiteral("a")});
}

TEST_F(ListEditorFixture, ADuplicateIsRefusedButAnUnchangedEditPasses)
{
    open({QStringLiteral("a"), QStringLiteral("b")});
    addByKeyboard(QStringLiteral("a"));
    // A refused entry must leave the dialog open, with the error on its value field and the list
    // unchanged.
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->valueEdit()->errorText(), QStringLiteral("Current Value already exists"));
    EXPECT_EQ(page->items().size(), 2);
    // Closes the refused dialog without a value before another is opened, as findChild further
    // down returns just one match.
    window->navigator->pop();
    settle();

    // Editing "a" and submitting it unchanged keeps the list as it was.
    QTest::mouseClick(row(0)->card(), Qt::LeftButton);
    settle();
    auto *edit = window->findChild<AddDialog *>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->valueEdit()->text(), QStringLiteral("a"));
    edit->submit();
    settle();
    EXPECT_EQ(page->items(), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(page->isChanged());
}

TEST_F(ListEditorFixture, DraggingTheFirstBelowTheLastMovesItToTheEnd)
{
    open({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    QWidget *card = row(0)->card();
    const QPoint start = card->rect().center();
    // Builds the events by hand so that a press, a move and a release can be sent apart, with the
    // clock advanced between them. Positions are in the card's coordinates, even when they lie
    // outside it; buttons is what is held after the event, hence none for the release.
    auto send = [card](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(
            type, QPointF(at), QPointF(card->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(card, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Exactly the hold delay is enough to turn the press into a drag.
    clock.advance(ReorderableList::kHoldDelay);
    ASSERT_TRUE(page->list()->isDragging());
    finishAnimations(*window);
    EXPECT_DOUBLE_EQ(page->list()->dragScale(), 1.02);

    // A point 20 pixels under the bottom edge of the last row, turned from that row's coordinates
    // into those of the dragged card.
    const QPoint belowLast = card->mapFromGlobal(row(2)->mapToGlobal(QPoint(10, row(2)->height() + 20)));
    send(QEvent::MouseMove, belowLast, Qt::LeftButton);
    // The position counts without the dragged entry: taking "1" out of 1, 2, 3 leaves 2, 3, and
    // inserting it at 2 gives 2, 3, 1.
    EXPECT_EQ(page->list()->dropPosition(), 2);
    send(QEvent::MouseButtonRelease, belowLast, Qt::NoButton);
    settle();
    EXPECT_EQ(page->items(), (QStringList {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")}));
}

TEST_F(ListEditorFixture, BackWithASelectionOnlyClearsIt)
{
    open({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QTest::mouseClick(row(0)->findChild<CommonCheckBox *>(), Qt::LeftButton);
    settle();
    // In selection mode a press on a row ticks it rather than editing it.
    QTest::mouseClick(row(1)->card(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->selection().size(), 2);
    EXPECT_EQ(window->findChild<AddDialog *>(), nullptr);

    // The first back is used up by the selection, so the page stays and the push is unfinished.
    // Only the second one leaves, with all three entries intact.
    window->navigator->maybePop();
    settle();
    EXPECT_FALSE(pushed->isReady());
    EXPECT_TRUE(page->selection().isEmpty());
    window->navigator->maybePop();
    settle();
    ASSERT_TRUE(pushed->isReady());
    EXPECT_EQ(async::testing::resultOf(*pushed)->size(), 3);
}

TEST_F(ListEditorFixture, SelectAllTogglesAndAnEmptyListShowsTheEmptyState)
{
    open({QStringLiteral("a"), QStringLiteral("b")});
    page->toggle(QStringLiteral("a"));
    settle();
    // With one of two entries ticked, the button completes the selection and does not clear it.
    QTest::mouseClick(page->selectAllButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->selection().size(), 2);
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(page->items().isEmpty());
    EXPECT_TRUE(page->emptyState()->isVisible());
    EXPECT_EQ(page->emptyState()->label(), QStringLiteral("No data"));
}

TEST(MapEditor, KeepsPairOrderAndDeletesBySelectedKey)
{
    async::VirtualClock clock;
    NavigatorWindow window(QSize(700, 600));
    window.scope->setReducedMotion(true);
    window.show();
    // The keys are out of alphabetical order on purpose. A sorted container would return m before
    // z, while the editor must keep z first and drop only the middle pair.
    const MapInputPage::Pairs pairs {{QStringLiteral("z.example"), QStringLiteral("1.1.1.1")},
        {QStringLiteral("a.example"), QStringLiteral("2.2.2.2")},
        {QStringLiteral("m.example"), QStringLiteral("3.3.3.3")}};
    auto *page = new MapInputPage(QStringLiteral("Hosts"), pairs, {}, {}, clock);
    auto pushed = window.navigator->push<MapInputPage::Pairs>(BaseNavigator::pageRouteFor(window.home, page));
    finishAnimations(window);
    page->toggle(QStringLiteral("a.example"));
    QCoreApplication::processEvents();
    page->deleteSelected();
    QCoreApplication::processEvents();
    window.navigator->maybePop();
    finishAnimations(window);
    QCoreApplication::processEvents();
    ASSERT_TRUE(pushed.isReady());
    EXPECT_EQ(*async::testing::resultOf(pushed), (MapInputPage::Pairs {pairs[0], pairs[2]}));
}

TEST(MapEditor, AddingAnExistingKeyIsRefused)
{
    async::VirtualClock clock;
    NavigatorWindow window(QSize(700, 600));
    window.scope->setReducedMotion(true);
    window.show();
    auto *page = new MapInputPage(
        QStringLiteral("Hosts"), {{QStringLiteral("a"), QStringLiteral("1")}}, {}, {}, clock);
    auto pushed = window.navigator->push<MapInputPage::Pairs>(BaseNavigator::pageRouteFor(window.home, page));
    finishAnimations(window);
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    finishAnimations(window);
    auto *dialog = window.findChild<AddDialog *>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->keyEdit(), nullptr);
    dialog->keyEdit()->setText(QStringLiteral("a"));
    dialog->valueEdit()->setText(QStringLiteral("2"));
    dialog->submit();
    // Read straight after submit(), with no events run between, so the refusal has to be made
    // within the call. The dialog stays usable: only the key is changed to "b", and the value "2"
    // is kept for the second try.
    EXPECT_EQ(dialog->keyEdit()->errorText(), QStringLiteral("Current Key already exists"));
    dialog->keyEdit()->setText(QStringLiteral("b"));
    dialog->submit();
    finishAnimations(window);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->items(),
        (MapInputPage::Pairs {
            {QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}}));
}

} // namespace
