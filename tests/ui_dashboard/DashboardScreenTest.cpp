// The dashboard page in the running client: its spacing by height, the status
// chip by width and its restart question, the start button's debounce,
// following and breathing, the node tile for signed-in and expired accounts,
// and the keyboard path through the page.
#include "DashboardFixture.h"

#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "i18n/LocaleId.h"
#include "i18n/Localization.h"
#include "support/WidgetShot.h"
#include "ui/dashboard/BigStartButton.h"
#include "ui/dashboard/DashboardEndDrawer.h"
#include "ui/dashboard/NodeSelectTile.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/shell/MainWindow.h"

#include <QAccessible>
#include <QHostAddress>
#include <QPaintEvent>
#include <QScrollArea>
#include <QTcpServer>
#include <QTest>
#include <QVariantAnimation>

namespace vantrel::ui::dashboard::test {
namespace {

using namespace std::chrono_literals;

// Expectations come from the scroll area's own height, not the window's, because the layout
// depends on the room the page really gets. The window heights only move that room through the
// layout's ranges.
TEST_F(DashboardTest, ColumnFollowsThePageHeightAndTheChipTheWindowWidth)
{
    for (const int height : {639, 720, 900}) {
        resizeTo(1040, height);
        auto *scroll = view()->findChild<QScrollArea *>(QStringLiteral("dashboardScroll"));
        ASSERT_TRUE(until([&] { return view()->bodyLayout() == bodyLayoutFor(scroll->height()); }))
            << "window " << height << ", page " << scroll->height();
        // The button turns compact by the same limit as the column: a page of 719 is compact, one
        // of 720 is not.
        EXPECT_EQ(view()->startButton()->isCompact(), scroll->height() < 720);
    }
    resizeTo(1040, 639);
    shootBoth(QStringLiteral("dashboard-639"));
    resizeTo(1040, 720);
    shootBoth(QStringLiteral("dashboard-720"));
    // The TUN chip sits beside the mode bar, not under it, whatever font its label came with.
    const QWidget *modeBar = view()->startButton()->findChild<QWidget *>(QStringLiteral("modeBar"));
    // These pointers and the geometry read through them belong to the page as built at this size;
    // the width loop below fetches the view again after each resize.
    const QWidget *chip = view()->startButton()->tunChip();
    ASSERT_NE(modeBar, nullptr);
    EXPECT_TRUE(until([&] { return chip->geometry().left() > modeBar->geometry().right(); }))
        << "mode bar " << modeBar->geometry().left() << ".." << modeBar->geometry().right() << ", chip "
        << chip->geometry().left() << ".." << chip->geometry().right();

    // One width for each form of the chip: 379 shows no text, 380 shows the status text, and 520
    // adds the version.
    for (const int width : {379, 380, 520}) {
        resizeTo(width);
        ASSERT_TRUE(until([&] { return view() != nullptr && view()->isVisible(); }));
        EXPECT_EQ(view()->statusChip()->parts(), chipPartsFor(width)) << width;
    }
}

// Loads each language into the live page and reads the chip's name through the accessibility
// interface, which is what a screen reader would get. The list ends with "en", so the English
// texts by which other cases find their buttons are loaded when this one ends.
TEST_F(DashboardTest, TheTunChipSaysWhatItShowsInEveryLanguage)
{
    QWidget *chip = view()->startButton()->tunChip();
    ASSERT_NE(chip, nullptr);
    // Chinese calls the feature by another name; the chip still shows "TUN".
    for (const char *locale : {"zh_CN", "zh_TW", "ru", "en"}) {
        i18n::AppLocalizations::load(i18n::LocaleId::fromText(QString::fromLatin1(locale)));
        // Lets the widgets handle the language change before the name is read.
        QCoreApplication::processEvents();
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(chip);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("TUN")) << locale;
    }
}

// Counts how often the status enters connecting, which stands for one restart of the core. Cancel
// must leave the count at 0, and Confirm must bring it to exactly 1 with the status back at
// connected.
TEST_F(DashboardTest, ChipAsksBeforeRestartingTheCoreAndNotWhileConnecting)
{
    // The harness brings the core up itself, past the controller's connection
    // step that reports it; say so as that step would.
    auto &status = runTime().coreStatusProvider();
    status.set(model::CoreStatus::connected);
    ASSERT_EQ(view()->statusChip()->status(), model::CoreStatus::connected);
    ASSERT_EQ(view()->statusChip()->statusText(), QStringLiteral("Connected"));
    int restarts = 0;
    QObject watch;
    status.listen(&watch, [&](const model::CoreStatus *, const model::CoreStatus &now) {
        // Only the step into connecting counts; the return to connected would otherwise count the
        // same restart twice.
        restarts += now == model::CoreStatus::connecting ? 1 : 0;
    });
    QTest::mouseClick(view()->statusChip(), Qt::LeftButton);
    ASSERT_TRUE(clickWhenShown(QStringLiteral("Cancel")));
    // The first question has to be gone before the chip is clicked again, or the next lookup could
    // find a button of the closing one.
    ASSERT_TRUE(until([&] { return buttonWithText(QStringLiteral("Cancel")) == nullptr; }));
    EXPECT_EQ(restarts, 0);

    QTest::mouseClick(view()->statusChip(), Qt::LeftButton);
    ASSERT_TRUE(clickWhenShown(QStringLiteral("Confirm")));
    ASSERT_TRUE(until([&] { return restarts == 1 && status.value() == model::CoreStatus::connected; }, 50));

    // While connecting the chip offers nothing.
    status.set(model::CoreStatus::connecting);
    // Called directly for its result: a future that is ready at once means no question is waiting
    // for an answer.
    auto asked = view()->statusChip()->handleConnection();
    EXPECT_TRUE(asked.isReady());
    EXPECT_EQ(buttonWithText(QStringLiteral("Confirm")), nullptr);
    // The status was set by hand with no connection under way, so nothing else would end the
    // connecting state.
    status.set(model::CoreStatus::connected);
}

// A tap changes the button at once but only schedules the real change behind a debounce. With the
// test clock, the first tap falls at 0 ms and the second at 200 ms. At 400 ms the change is still
// pending, and at 550 ms, 350 ms after the second tap, it is not. No run may have begun by then.
TEST_F(DashboardTest, TwoQuickTapsEndWhereTheyBeganAndAStartTurnsTheSystemProxyOn)
{
    auto &network = app.state->root().configStates().networkSettingProvider();
    network.update([](model::NetworkProps props) {
        // Starts from off, so that finding it on later can only come from the start.
        props.systemProxy = false;
        return props;
    });
    useFreeMixedPort();
    BigStartButton *button = view()->startButton();
    ASSERT_FALSE(button->isRunning());
    // Kept to compare once the proxy runs: the running look must not push the mode row up or down.
    const int rowTop = button->modeRow()->y();

    QTest::mouseClick(button->disc(), Qt::LeftButton);
    EXPECT_TRUE(button->isRunning()) << "the button changes at once";
    app.clock.advance(200ms);
    QTest::mouseClick(button->disc(), Qt::LeftButton);
    EXPECT_FALSE(button->isRunning());
    EXPECT_TRUE(network.value().systemProxy) << "the start switched the system proxy on";
    EXPECT_TRUE(app.state->debouncer().isPending(model::FunctionTag::updateStatus));
    app.clock.advance(200ms);
    EXPECT_TRUE(app.state->debouncer().isPending(model::FunctionTag::updateStatus))
        << "the second tap set the pause anew";
    app.clock.advance(150ms);
    EXPECT_FALSE(app.state->debouncer().isPending(model::FunctionTag::updateStatus));
    EXPECT_TRUE(
        until([&] { return !app.state->debouncer().isPending(model::FunctionTag::updateStatus); }, 50));
    // The run time holds a value only while the proxy really runs, whereas isRunning() on the
    // button already answers for the tap. Checking both shows that the two agree again.
    EXPECT_FALSE(runTime().runTimeProvider().value().has_value());
    EXPECT_FALSE(button->isRunning());

    // One tap starts the proxy; the button then follows a stop made elsewhere.
    QTest::mouseClick(button->disc(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return runTime().runTimeProvider().value().has_value(); }, 100));
    EXPECT_TRUE(button->isRunning());
    EXPECT_EQ(button->modeRow()->y(), rowTop) << "the mode row stays where it was";
    // Stops through the controller and not through the button, so the button can only learn of it
    // from the state.
    wait(app.controller->updateStatus(false));
    ASSERT_TRUE(until([&] { return !button->isRunning(); }));
}

// Makes the start fail for real by giving the core a port that is already taken. The button shows
// a run at the tap, before the outcome is known, and has to take that back when the start fails.
TEST_F(DashboardTest, AStartThatFailsReturnsTheButtonToIdle)
{
    // The core cannot open its listener on a port another program holds.
    QTcpServer holder;
    // Listens on a port the system picks; the socket stays open until the case ends, so the port
    // remains taken throughout the start.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost));
    app.state->root().configStates().patchClashConfigProvider().update([&](model::ClashConfig patch) {
        patch.mixedPort = holder.serverPort();
        return patch;
    });
    wait(app.controller->applyProfile(true));
    // The failed start may surface as an uncaught error, which is expected here and swallowed. The
    // former handler is put back at the end so that later cases report theirs.
    async::UncaughtErrorHandler previous = async::setUncaughtErrorHandler([](std::exception_ptr) {});
    BigStartButton *button = view()->startButton();
    QTest::mouseClick(button->disc(), Qt::LeftButton);
    EXPECT_TRUE(button->isRunning());
    // Moves the clock on from the tap so that the debounced start can run and meet the taken port.
    app.clock.advance(300ms);
    EXPECT_TRUE(until([&] { return !button->isRunning(); }, 50))
        << "the button still shows a run that never began";
    EXPECT_FALSE(runTime().runTimeProvider().value().has_value());
    async::setUncaughtErrorHandler(previous);
}

// Takes away the conditions for breathing one at a time, restoring each before the next: a window
// that is not minimised, no route over the page, and motion allowed. Each wait for breathing to
// return proves that the next stop has its own cause.
TEST_F(DashboardTest, BreathingRunsOnlyWhileTheRunningButtonCanBeSeen)
{
    useFreeMixedPort();
    // Breathing needs motion allowed, as the last part of this case shows by turning it off again.
    shell->themeScope().setReducedMotion(false);
    BigStartButton *button = view()->startButton();
    wait(app.controller->updateStatus(true));
    ASSERT_TRUE(until([&] { return button->isRunning(); }));
    EXPECT_TRUE(until([&] { return button->isBreathing(); }));

    shell->window().showMinimized();
    EXPECT_TRUE(until([&] { return !button->isBreathing(); })) << "minimised";
    shell->window().showNormal();
    EXPECT_TRUE(until([&] { return button->isBreathing(); }));

    openDrawer();
    EXPECT_TRUE(until([&] { return !button->isBreathing(); })) << "a route covers the page";
    // Closes the drawer as a route, since it is the route lying over the page that stops the
    // breathing.
    kit::Navigator::closeRouteOf(view()->drawer());
    EXPECT_TRUE(until([&] { return button->isBreathing(); }));

    // Reduced motion leaves the rest pose.
    shell->themeScope().setReducedMotion(true);
    EXPECT_TRUE(until([&] { return !button->isBreathing(); }));
    EXPECT_DOUBLE_EQ(button->ringScale(), 1.0);
    EXPECT_DOUBLE_EQ(button->ringOpacity(), 0.26);
    EXPECT_DOUBLE_EQ(button->buttonScale(), 0.99);
    wait(app.controller->updateStatus(false));
}

// Records the regions a widget is asked to paint.
class PaintRecorder final : public QObject {
public:
    // One entry for each paint event, so the size counts the paints and each region tells how much
    // was asked for.
    QList<QRegion> painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted << static_cast<QPaintEvent *>(event)->region();
        }
        // Lets the event go on to the widget, which still paints as usual.
        return false;
    }
};

// Holds the breath animation and moves it by hand, so that each step yields its own paint to
// examine. One step in mid-breath must repaint an area that covers the button but not the page's
// width; a step of 1 ms from the start must repaint nothing.
TEST_F(DashboardTest, ABreathRepaintsOnlyTheSquareAroundTheButtonAndOnlyWhenItMoved)
{
    useFreeMixedPort();
    shell->themeScope().setReducedMotion(false);
    BigStartButton *button = view()->startButton();
    wait(app.controller->updateStatus(true));
    ASSERT_TRUE(until([&] { return button->isBreathing(); }));
    // Driven step by step here rather than by the animation timer.
    auto *breath = button->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(breath, nullptr);
    // A paused animation no longer advances by its timer but still applies the value of a time set
    // by hand.
    breath->pause();
    QWidget *disc = button->disc();
    breath->setCurrentTime(BigStartButton::kBreathMs / 2);
    // Paints everything outstanding now, so that the recorder put on below sees only the region of
    // the next step.
    shell->window().repaint();

    const auto metrics = StartButtonMetrics::of(button->isCompact());
    // The button is centred across the disc widget, with its top below the halo. Fractions are
    // rounded outwards: a widget 1001 wide and a diameter of 100 give a left edge of 450.5, and
    // the rectangle then spans 450 to 551, which is 101 wide.
    const QRect body
        = QRectF(disc->width() / 2.0 - metrics.diameter / 2, metrics.halo, metrics.diameter, metrics.diameter)
              .toAlignedRect();
    PaintRecorder recorder;
    disc->installEventFilter(&recorder);
    breath->setCurrentTime(BigStartButton::kBreathMs / 2 + 16);
    // Delivers just the queued repaint requests, so the step is painted at once and no other
    // event, such as a timer, can add a paint of its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    ASSERT_EQ(recorder.painted.size(), 1);
    const QRect square = recorder.painted.constFirst().boundingRect();
    EXPECT_TRUE(square.contains(body))
        << "painted " << square.x() << "," << square.y() << " " << square.width() << "x" << square.height();
    // The widget itself is as wide as the page, so the limit is taken from its height: at a height
    // of 200 the repaint may be up to 220 wide.
    EXPECT_LE(square.width(), disc->height() + 20) << "a strip as wide as the page";

    // A step the screen cannot show paints nothing.
    breath->setCurrentTime(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    // Drops the paint caused by the jump back to 0, leaving the list to show the next step alone.
    recorder.painted.clear();
    breath->setCurrentTime(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    EXPECT_TRUE(recorder.painted.isEmpty());
    disc->removeEventFilter(&recorder);

    // The look at rest and at the middle of a breath, held still: without motion the theme's
    // change does not fade, and the breathing stops at its rest pose.
    ASSERT_TRUE(until([&] { return button->statusArea()->findChildren<QVariantAnimation *>().isEmpty(); }));
    shell->themeScope().setReducedMotion(true);
    ASSERT_TRUE(until([&] { return !button->isBreathing(); }));
    shootBoth(QStringLiteral("start-button-rest"));
    // The breathing has stopped by now, but setting the time still applies its value, and with no
    // timer running the pose holds for both pictures.
    breath->setCurrentTime(BigStartButton::kBreathMs / 2);
    // Makes sure the pose was really applied; otherwise these pictures would show the rest pose
    // again.
    EXPECT_GT(button->breath(), 0.4);
    shootBoth(QStringLiteral("start-button-mid-breath"));
    wait(app.controller->updateStatus(false));
}

// Walks the page with Tab from the status chip to the start button and collects every widget that
// takes the focus on the way. The order between them is not checked, only that each action and the
// node tile are reached before the button.
TEST_F(DashboardTest, TabReachesChipActionsTileAndButtonAndEnterStarts)
{
    useFreeMixedPort();
    shell->window().activateWindow();
    view()->statusChip()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), view()->statusChip());
    QList<QWidget *> reached;
    // The limit of 12 steps ends the walk if the focus never gets to the button; the check after
    // the loop then fails instead of the case hanging.
    for (int step = 0; step < 12 && QApplication::focusWidget() != view()->startButton()->disc(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    for (QAbstractButton *action : view()->actions()) {
        EXPECT_TRUE(reached.contains(action)) << action->objectName().toStdString();
    }
    EXPECT_TRUE(reached.contains(view()->nodeTile()->card()));
    ASSERT_EQ(QApplication::focusWidget(), view()->startButton()->disc());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(view()->startButton()->isRunning());
    // The key press has only changed the button so far; this waits for the proxy to run, so that
    // the stop below ends a real run.
    ASSERT_TRUE(until([&] { return runTime().runTimeProvider().value().has_value(); }, 100));
    wait(app.controller->updateStatus(false));
}

// Opens the node sheet, picks a node through the controller and expects the tile to name it. It
// then uses the sheet's update button to check that only one update runs at a time and how the
// busy indicator is placed.
TEST_F(DashboardTest, TheDemoAccountsTileNamesTheSelectedNodeAndTheSheetOpens)
{
    loadConfig();
    signIn();
    ASSERT_TRUE(view()->startButton()->isVisible());

    // The sheet's tabs store the group they open on as the current one; from
    // then on the tile names the node that group uses.
    QTest::mouseClick(view()->nodeTile()->card(), Qt::LeftButton);
    NodeSheetBody *body = nullptr;
    // The sheet may exist before it is shown or has its tabs, so all three are awaited. The
    // pointer found last stays in body for the checks below.
    ASSERT_TRUE(until([&] {
        body = shell->window().findChild<NodeSheetBody *>();
        return body != nullptr && body->isVisible() && body->tabs() != nullptr;
    }));
    ASSERT_TRUE(until([&] { return app.controller->getCurrentGroupName().has_value(); }));
    const QString groupName = *app.controller->getCurrentGroupName();
    std::optional<model::Group> group;
    for (const model::Group &shown : runTime().groupsProvider().value()) {
        if (shown.name == groupName) {
            // Copied out of the list, since the choice of a node below may replace the groups it
            // came from.
            group = shown;
        }
    }
    ASSERT_TRUE(group.has_value() && !group->all.empty()) << groupName.toStdString();
    const QString proxy = group->all.back().name;
    wait(app.controller->changeProxy(groupName, proxy));
    ASSERT_TRUE(until([&] { return view()->nodeTile()->nodeLine() == proxy; }, 50))
        << view()->nodeTile()->nodeLine().toStdString() << " instead of " << proxy.toStdString();
    shootBoth(QStringLiteral("node-sheet"));

    // Columns follow the sheet's own width, not the window's: in the standard layout a width of
    // 500 gives 2 and 600 gives 3.
    EXPECT_EQ(body->columns(), nodeSheetColumns(body->width(), model::ProxiesLayout::standard));
    auto *update = shell->window().findChild<UpdateNodesButton *>();
    ASSERT_NE(update, nullptr);
    QTest::mouseClick(update->button(), Qt::LeftButton);
    // Checked straight after the click, before events run that could end the load.
    EXPECT_TRUE(update->isLoading());
    auto second = update->updateNodes();
    EXPECT_TRUE(second.isReady()) << "a second update while one runs does nothing";
    // While it loads the button turns a 16-square indicator in its icon's place, placed as
    // the load begins rather than at the button's next paint.
    ASSERT_TRUE(update->button()->isBusy());
    const kit::CircularProgress *busy = update->button()->busyIndicator();
    EXPECT_FALSE(busy->value().has_value());
    EXPECT_EQ(busy->size(), QSize(16, 16));
    EXPECT_TRUE(busy->isVisible());
    EXPECT_TRUE(update->button()->rect().contains(busy->geometry()));
    // One pixel is allowed for whole-number centres: an indicator 16 high placed at 8 in a button
    // 33 high has its centre at 15, the button at 16.
    EXPECT_NEAR(busy->geometry().center().y(), update->button()->rect().center().y(), 1);
    EXPECT_DOUBLE_EQ(busy->strokeWidth(), 2);
    EXPECT_TRUE(until([&] { return !update->isLoading(); }, 50));
    EXPECT_FALSE(update->button()->isBusy());
}

// Signs in with an account whose plan has run out and follows what is left to it: a tile without
// nodes, no start button, and a click that brings a message in place of the node sheet. The
// message's action must lead to the shop.
TEST_F(DashboardTest, AnExpiredAccountSeesNoNodesNoStartButtonAndAPlanTip)
{
    // The panel dates its plans by the real calendar; the client reads the
    // expiry against its own clock, so the two have to agree.
    app.clock.setWallTime(QDateTime::currentDateTimeUtc());
    loadConfig();
    ASSERT_TRUE(wait(user->login(QStringLiteral("expired@vantrel.test"),
        QString::fromLatin1(panel::test::PanelProcess::kDemoPassword), true, false)));
    // The login can finish before the tile has taken in the account, so its text is awaited; the
    // start button is judged only after that.
    ASSERT_TRUE(
        until([&] { return view()->nodeTile()->nodeLine() == QStringLiteral("No available nodes"); }));
    EXPECT_FALSE(view()->startButton()->isVisible());

    QTest::mouseClick(view()->nodeTile()->card(), Qt::LeftButton);
    auto *bars = shell->window().findChild<kit::SnackBarHost *>();
    ASSERT_NE(bars, nullptr);
    // The message is up as soon as the click returns, with no wait in between.
    ASSERT_NE(bars->current(), nullptr);
    EXPECT_EQ(bars->current()->message(), QStringLiteral("Please purchase a plan"));
    EXPECT_EQ(bars->current()->style().background, kit::snackBarColours(kit::SnackBarTone::error).background);
    EXPECT_EQ(shell->window().findChild<NodeSheetBody *>(), nullptr) << "no node sheet for an expired plan";
    vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("dashboard-expired-light"));
    QTest::mouseClick(bars->current()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(currentPage(), model::PageLabel::shop);
    app.clock.advance(3000ms);
}

} // namespace
} // namespace vantrel::ui::dashboard::test
