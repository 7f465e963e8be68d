/*
 * Checks that snack bars close on their action or when their time is up, and that a second bar
 * waits for the first. The host takes its time from a virtual clock, so nothing happens by timeout
 * until a test advances it, and no real waiting is needed. The clock and the window are declared
 * before the host, so they outlive it.
 */
#include "ControlTestSupport.h"

#include "async/VirtualClock.h"
#include "ui/kit/controls/SnackBar.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel::ui::kit;
using namespace std::chrono_literals;
using vantrel::test::ControlWindow;

TEST(SnackBarTest, ActionRunsItsCallbackAndClosesTheBar)
{
    vantrel::async::VirtualClock clock;
    ControlWindow window;
    window.resize(480, 320);
    window.show();
    SnackBarHost host(&window, clock);
    int undone = 0;
    host.show(QStringLiteral("Profile deleted"), SnackBarAction {QStringLiteral("Undo"), [&] { ++undone; }});
    ASSERT_NE(host.current(), nullptr);
    EXPECT_TRUE(host.current()->isVisible());
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: with a height of
    // 320 and a gap of 16 the bar ends at row 303.
    EXPECT_EQ(host.current()->geometry().bottom(), window.height() - 16 - 1);

    QTest::mouseClick(host.current()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(host.current(), nullptr);
    // Time goes on after the bar is closed, to show that the callback does not run a second time.
    clock.advance(10s);
    EXPECT_EQ(undone, 1);
}

TEST(SnackBarTest, BarsHideAfterTheirDurationOneAfterAnother)
{
    vantrel::async::VirtualClock clock;
    ControlWindow window;
    window.resize(480, 320);
    SnackBarHost host(&window, clock);
    QSignalSpy hidden(&host, &SnackBarHost::hidden);
    host.show(QStringLiteral("Copied"), std::nullopt, 2000ms);
    host.show(QStringLiteral("Saved"));
    EXPECT_EQ(host.current()->message(), QStringLiteral("Copied"));
    // Counts the queued bar and not the one on display.
    EXPECT_EQ(host.waiting(), 1);

    // One millisecond short of the 2000 ms given to the first bar; the next step reaches the limit
    // exactly and must bring up the second bar at once.
    clock.advance(1999ms);
    EXPECT_EQ(hidden.size(), 0);
    clock.advance(1ms);
    ASSERT_EQ(hidden.size(), 1);
    EXPECT_EQ(hidden.at(0).at(0).toString(), QStringLiteral("Copied"));
    ASSERT_NE(host.current(), nullptr);
    EXPECT_EQ(host.current()->message(), QStringLiteral("Saved"));

    // The second bar was given no duration of its own, so the default one takes it away and leaves
    // the host empty.
    clock.advance(SnackBarHost::defaultDuration);
    EXPECT_EQ(hidden.size(), 2);
    EXPECT_EQ(host.current(), nullptr);
}
