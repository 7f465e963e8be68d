// Transient notices over the whole client: one at a time, 3 s each on the
// client's clock, a swipe or an action ends one at once, and the busy card
// of the narrow layout.
#include "ShellFixture.h"

#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/shell/AppSidebarContainer.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/LoadingIndicator.h"
#include "ui/shell/PageArea.h"
#include "ui/shell/StatusManager.h"

#include <QMouseEvent>
#include <QTest>

namespace vantrel::ui::shell::test {
namespace {

using namespace std::chrono_literals;

// A drag across the card with the left button held, as a finger or mouse
// swipes it.
void swipe(QWidget *card, int distance)
{
    // Starts at the card's centre; the sign of distance gives the direction. sendEvent delivers
    // each event before it returns, so callers can check the outcome straight after the swipe.
    const QPointF from(card->width() / 2.0, card->height() / 2.0);
    const QPointF to = from + QPointF(distance, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, card->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(card, &press);
    for (int step = 1; step <= 4; ++step) {
        // Four equal steps: a distance of 200 gives moves at 50, 100, 150 and 200 from the start.
        const QPointF at = from + (to - from) * (step / 4.0);
        QMouseEvent move(
            QEvent::MouseMove, at, card->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(card, &move);
    }
    QMouseEvent release(
        QEvent::MouseButtonRelease, to, card->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card, &release);
}

QString shownText(StatusManager &status)
{
    // An empty string stands for no card, so comparing with a notice's text needs no null check.
    return status.card() != nullptr ? status.card()->text() : QString();
}

TEST_F(ShellTest, ThreeNoticesShowInTurnAndASwipeBringsTheNextAtOnce)
{
    StatusManager &status = shell->statusManager();
    // From a page through the kit's presenter, and from code without a
    // widget through the global state.
    kit::showNotifier(shell->homePage().pageArea(), QStringLiteral("first"));
    app.state->showNotifier(QStringLiteral("second"));
    kit::showNotifier(shell->homePage().pageArea(), QStringLiteral("third"));
    kit::showNotifier(shell->homePage().pageArea(), QStringLiteral("third"));

    EXPECT_EQ(shownText(status), QStringLiteral("first"));
    // Four were sent and one is showing, so three wait; the repeated text is counted twice.
    EXPECT_EQ(status.pendingCount(), 3U);
    // 2999 ms and then 1 ms pin the change to exactly 3000 ms.
    app.clock.advance(2999ms);
    EXPECT_EQ(shownText(status), QStringLiteral("first"));
    app.clock.advance(1ms);
    EXPECT_EQ(shownText(status), QStringLiteral("second"));
    // The second notice gets its full 3 s from the moment it shows, not from when it was sent.
    app.clock.advance(3000ms);
    EXPECT_EQ(shownText(status), QStringLiteral("third"));

    // Half the card's width is far enough to dismiss it. The waiting copy takes its place without
    // the clock moving.
    swipe(status.card(), status.card()->width() / 2);
    EXPECT_EQ(shownText(status), QStringLiteral("third")) << "the same text sent twice shows twice";
    EXPECT_EQ(status.pendingCount(), 0U);
    // A short drag springs back and changes nothing.
    swipe(status.card(), 10);
    // The list includes the notice on show, so it holds one while pendingCount is zero.
    EXPECT_EQ(status.messages().size(), 1);
    app.clock.advance(3000ms);
    EXPECT_EQ(status.card(), nullptr);
    EXPECT_TRUE(status.messages().isEmpty());
}

TEST_F(ShellTest, AnActionsCardLeavesBeforeItsActionRuns)
{
    StatusManager &status = shell->statusManager();
    bool cardGoneWhenRun = false;
    int runs = 0;
    status.message(QStringLiteral("Profile updated"),
        kit::NoticeAction {QStringLiteral("Undo"), [&] {
                               ++runs;
                               // Evaluated while the action runs: its own notice must no longer
                               // head the list, whether the list is empty or, as here, another
                               // notice has moved up.
                               cardGoneWhenRun = status.messages().isEmpty()
                                   || status.messages().first().text != QStringLiteral("Profile updated");
                           }});
    status.message(QStringLiteral("next"), std::nullopt);
    ASSERT_NE(status.card(), nullptr);
    ASSERT_NE(status.card()->actionButton(), nullptr);
    EXPECT_LE(status.card()->width(), 500);
    EXPECT_GE(status.card()->height(), 54);
    // QRect's right() is left plus width minus 1, hence the extra 1: with a width of 1000 and an
    // inset of 10 it would be 989.
    EXPECT_EQ(status.card()->geometry().right(), status.width() - StatusManager::kAreaInset - 1);

    QTest::mouseClick(status.card()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(cardGoneWhenRun);
    EXPECT_EQ(shownText(status), QStringLiteral("next"));
}

TEST_F(ShellTest, TheBusyCardShowsOnlyNarrow)
{
    LoadingIndicator *card = shell->statusManager().loadingIndicator();
    kit::LinearProgress *bar = shell->homePage().sidebar()->busyBar();
    runTime().loadingProvider().set(true);
    ASSERT_TRUE(until([&] { return bar->isVisible(); }));
    // Wide, the sidebar's bar shows the busy state, so the card must be neither wanted nor
    // visible.
    EXPECT_FALSE(card->wanted());
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(bar->orientation(), Qt::Vertical);

    // 600 is the widest width that still counts as narrow. The client stays busy, so the width
    // alone moves the sign from the bar to the card.
    resizeTo(600);
    EXPECT_TRUE(until([&] { return card->isVisible(); }));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(card->height(), LoadingIndicator::kHeight);

    // The window is still narrow here, so the card goes only because the work ended.
    runTime().loadingProvider().set(false);
    EXPECT_TRUE(until([&] { return !card->isVisible(); }));
}

} // namespace
} // namespace vantrel::ui::shell::test
