#include "PanelUiFixture.h"

#include "async/UncaughtError.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Progress.h"
#include "ui/panel/common/PanelRefreshHelper.h"
#include "ui/panel/common/PullToRefreshArea.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vantrel::ui::panel::test {
namespace {

using namespace std::chrono_literals;

const std::string kSubscribePath = "/api/v1/user/getSubscribe";

// A page the way the panel's list pages use the helper: its data (the account's e-mail here),
// a load through the helper, and the empty state while it has nothing.
class LoadingPage final : public QWidget {
public:
    // The initialisers depend on each other: label and empty are created inside content, so
    // content has to be declared before them.
    LoadingPage(vantrel::panel::UserNotifier &user, kit::SnackBarHost &snackBars, QWidget *parent)
        : QWidget(parent)
        , m_user(user)
        , helper(new PanelRefreshHelper(this, snackBars))
        , content(new QWidget)
        , label(new QLabel(content))
        , empty(PanelRefreshHelper::emptyState(
              QStringLiteral("receipt_long"), [](const i18n::AppLocalizations &l) { return l.noData(); }, 0.3,
              content))
    {
        auto *stack = new QStackedLayout(content);
        // A stacked layout shows the first widget added, so the page begins with its empty state
        // until load switches to the label.
        stack->addWidget(empty);
        stack->addWidget(label);
        auto *layout = new QVBoxLayout(this);
        refreshButton = helper->refreshAction([this] { async::detach(load(false)); });
        layout->addWidget(refreshButton);
        // The pull awaits the load where the button detaches it, so its indicator can last as long
        // as the request.
        layout->addWidget(helper->refreshBody(
            content, [this]() -> QCoro::Task<void> { co_await load(false); }, this));
        show();
    }

    // Gives the loaded value, or nullopt when the run was dropped or failed. In the second case
    // the earlier data and label stay as they were.
    QCoro::Task<std::optional<QString>> load(bool forceBlocking)
    {
        PanelRunOptions options;
        options.forceBlocking = forceBlocking;
        auto running = helper->run<QString>(
            data.has_value(),
            [this]() -> QCoro::Task<QString> {
                auto api = co_await m_user.getReadyApi();
                const vantrel::panel::UserSubscribe subscribe = co_await api->getSubscribe();
                // An account without an e-mail gives an empty string, which still counts as loaded
                // data and takes the page out of its empty state.
                co_return subscribe.email.value_or(QString());
            },
            options);
        // The page can be deleted while the request is awaited. The guard lives in the coroutine's
        // own frame, so it can still be asked afterwards, and no member may be touched before it
        // is.
        QPointer<LoadingPage> self(this);
        std::optional<QString> value = co_await running;
        if (self && value) {
            data = value;
            label->setText(*value);
            static_cast<QStackedLayout *>(content->layout())->setCurrentWidget(label);
        }
        co_return value;
    }

    PullToRefreshArea *area() const { return findChild<PullToRefreshArea *>(); }
    // False both when no spinner was ever made and when one exists but is hidden, itself or
    // through a parent.
    bool spinnerShown() const
    {
        auto *spinner = findChild<kit::CircularProgress *>(QStringLiteral("panelBlockingSpinner"));
        return spinner != nullptr && spinner->isVisible();
    }
    bool barShown() const
    {
        auto *bar = findChild<kit::LinearProgress *>(QStringLiteral("panelBackgroundBar"));
        return bar != nullptr && bar->isVisible();
    }

    vantrel::panel::UserNotifier &m_user;
    PanelRefreshHelper *helper;
    QWidget *content;
    QLabel *label;
    QWidget *empty;
    kit::IconButton *refreshButton = nullptr;
    std::optional<QString> data;
};

// Delivers the event at once, without the event queue. A move is caused by no button, so its
// button is NoButton while buttons holds those still pressed; for a release the caller passes
// none.
void sendMouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    const QPointF local(at);
    QMouseEvent event(type, local, local, target->mapToGlobal(local),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

class PanelRefreshTest : public PanelUiTest {
protected:
    void SetUp() override
    {
        startPanel();
        loadConfig();
        signIn();
        // A child of a hidden window is never visible, so spinnerShown and barShown need the
        // window on screen.
        window.show();
    }
};

TEST_F(PanelRefreshTest, FreshPageSpinsUntilItsFirstRequestEndsAndASecondTriggerSendsNothing)
{
    const int before = requestCount(kSubscribePath);
    // The slow answer keeps the first request running while the other triggers are tried.
    panel->setSwitch("subscribe", "slow", 600);
    auto *page = new LoadingPage(*user, *snackBars, &window);
    page->resize(window.size());
    // Blocking is already true before load is called, so the empty state does not flash up ahead
    // of the first request.
    EXPECT_TRUE(page->helper->blockingLoading());
    EXPECT_TRUE(page->spinnerShown()) << "a fresh page shows the spinner, not its empty state";

    auto first = page->load(true);
    EXPECT_TRUE(page->helper->requestInFlight());
    EXPECT_FALSE(page->refreshButton->isEnabled());
    // The button, a pull and another key while the first runs: all dropped at once.
    auto second = page->load(false);
    // A dropped run is finished on return, without a turn of the event loop, and yields no value.
    ASSERT_TRUE(second.isReady());
    EXPECT_FALSE(async::testing::resultOf(second).has_value());
    PanelRunOptions cancelKey;
    // A key of its own does not let a run go beside another: while one request is in flight, a run
    // with a different key is dropped too.
    cancelKey.key = QStringLiteral("cancel:123");
    auto third = page->helper->run<int>(
        true, []() -> QCoro::Task<int> { co_return 1; }, cancelKey);
    ASSERT_TRUE(third.isReady());
    EXPECT_FALSE(async::testing::resultOf(third).has_value());
    page->area()->refresh();
    EXPECT_FALSE(page->area()->isRefreshing()) << "the pull indicator ends at once";
    EXPECT_TRUE(page->spinnerShown());

    EXPECT_EQ(settle(first), QString::fromLatin1(vantrel::panel::test::PanelProcess::kDemoEmail));
    EXPECT_FALSE(page->spinnerShown());
    EXPECT_FALSE(page->helper->requestInFlight());
    EXPECT_TRUE(page->refreshButton->isEnabled());
    // One load, three dropped triggers, and the panel saw a single request.
    EXPECT_EQ(requestCount(kSubscribePath), before + 1);

    // With data shown, a refresh runs in the background under the thin bar.
    auto background = page->load(false);
    EXPECT_FALSE(page->spinnerShown());
    EXPECT_TRUE(page->barShown());
    settle(background);
    EXPECT_FALSE(page->barShown());
    panel->setSwitch("subscribe", "normal");
}

TEST_F(PanelRefreshTest, FailureShowsItsMessageForFourSecondsAndTheDataStays)
{
    auto *page = new LoadingPage(*user, *snackBars, &window);
    page->resize(window.size());
    auto first = page->load(true);
    ASSERT_TRUE(settle(first).has_value());

    panel->setSwitch("subscribe", "fail");
    auto failing = page->load(false);
    // The page has data here, so a failed refresh yields nullopt but must leave the label's text
    // alone.
    EXPECT_FALSE(settle(failing).has_value());
    EXPECT_EQ(page->label->text(), QString::fromLatin1(vantrel::panel::test::PanelProcess::kDemoEmail));
    ASSERT_NE(snackBars->current(), nullptr);
    const QString message = snackBars->current()->message();
    EXPECT_FALSE(message.trimmed().isEmpty());
    // Waiting for the request did not move the virtual clock, so the message still has its whole
    // four seconds.
    app.clock.advance(3999ms);
    EXPECT_NE(snackBars->current(), nullptr);
    app.clock.advance(1ms);
    EXPECT_EQ(snackBars->current(), nullptr);
    panel->setSwitch("subscribe", "normal");
}

TEST_F(PanelRefreshTest, EmptyPageDraggedDownLoadsAgainWithTheSpinner)
{
    // The first load has to fail, so that the page stays without data and the later pull is again
    // a blocking load.
    panel->setSwitch("subscribe", "fail");
    auto *page = new LoadingPage(*user, *snackBars, &window);
    page->resize(window.size());
    auto first = page->load(true);
    EXPECT_FALSE(settle(first).has_value());
    EXPECT_FALSE(page->spinnerShown()) << "the spinner gives way to the empty state";
    EXPECT_TRUE(page->empty->isVisible());
    EXPECT_NE(snackBars->current(), nullptr);

    panel->setSwitch("subscribe", "slow", 300);
    const int before = requestCount(kSubscribePath);
    // The drag starts on the empty state inside the refresh area, so this also shows that the area
    // sees mouse events meant for its content.
    QWidget *target = page->empty;
    sendMouse(target, QEvent::MouseButtonPress, {100, 20}, Qt::LeftButton);
    // Ten moves of 20 take the pointer from 20 down to 220, a drag of 200 in small steps as a hand
    // would make it.
    for (int y = 40; y <= 220; y += 20) {
        sendMouse(target, QEvent::MouseMove, {100, y}, Qt::LeftButton);
    }
    EXPECT_GE(page->area()->pullDistance(), PullToRefreshArea::kTriggerDistance);
    sendMouse(target, QEvent::MouseButtonRelease, {100, 220}, Qt::NoButton);
    EXPECT_TRUE(page->area()->isRefreshing());
    EXPECT_TRUE(page->spinnerShown()) << "still no data: the load blocks again";

    // The pull's task is held by no variable here, so the test waits for its effects: the data has
    // arrived and the indicator has ended.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return page->data.has_value() && !page->area()->isRefreshing(); }, 20000));
    EXPECT_FALSE(page->spinnerShown());
    EXPECT_TRUE(page->label->isVisible());
    EXPECT_EQ(requestCount(kSubscribePath), before + 1);
    panel->setSwitch("subscribe", "normal");
}

TEST_F(PanelRefreshTest, APageClosedDuringItsRequestGetsNoMessage)
{
    panel->setSwitch("subscribe", "fail");
    auto *page = new LoadingPage(*user, *snackBars, &window);
    auto running = page->load(true);
    // The coroutine is suspended in its request at this moment and resumes without its page. The
    // host outlives the page and could still show a message, so an empty host proves that the
    // failure was kept quiet.
    delete page;
    EXPECT_FALSE(settle(running).has_value());
    EXPECT_EQ(snackBars->current(), nullptr);
    panel->setSwitch("subscribe", "normal");
}

} // namespace
} // namespace vantrel::ui::panel::test
