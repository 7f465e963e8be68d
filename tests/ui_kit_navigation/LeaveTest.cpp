// A road that takes every route away (signing out, an exit, a session that ended) walks the stack
// through `leaveAll`: an open question or dialog is never answered for the user, and a road that
// cannot stop asks again until each route has the user's word.
#include "NavigationTestSupport.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/overlay/DialogPresenters.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace vantrel::ui::kit;
using vantrel::async::testing::resultOf;
using vantrel::test::finishAnimations;
using vantrel::test::FlatPage;
using vantrel::test::NavigatorWindow;

namespace {

// A page holding input, its guard answering with what the test sets.
class GuardedPage final : public QWidget {
public:
    explicit GuardedPage(std::function<QCoro::Task<bool>(QWidget *)> answer)
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new CommonPopScope(new FlatPage(QStringLiteral("Guarded")), std::move(answer)));
    }
};

MessageOptions question()
{
    MessageOptions options;
    options.message = QStringLiteral("Save?");
    return options;
}

QCoro::Task<bool> keepWithoutAWord(QWidget *)
{
    co_return false;
}

bool waitFor(NavigatorWindow &window, const std::function<bool()> &condition)
{
    return QTest::qWaitFor(
        [&] {
            finishAnimations(window);
            return condition();
        },
        5000);
}

TEST(LeaveTest, AnOpenQuestionIsShownAndNeverAnsweredForTheUser)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    window.show();
    auto pushed = BaseNavigator::push<int>(window.home, new FlatPage(QStringLiteral("Page")));
    auto asked = showMessage(window.home, question());
    finishAnimations(window);
    ASSERT_EQ(window.navigator->routes().size(), 3);

    int revealed = 0;
    auto leaving = window.navigator->leaveAll([&] { ++revealed; });
    ASSERT_TRUE(waitFor(window, [&] { return leaving.isReady(); }));
    EXPECT_FALSE(resultOf(leaving)) << "the road stops at the question";
    EXPECT_EQ(revealed, 1) << "the question is brought into view";
    EXPECT_FALSE(asked.isReady()) << "nobody answered it";
    EXPECT_EQ(window.navigator->routes().size(), 3);

    // A road that cannot stop waits for the user's own answer, then goes on.
    auto ending = window.navigator->leaveAll({}, true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ending.isReady());
    EXPECT_FALSE(asked.isReady());
    window.navigator->pop(std::any(true));
    ASSERT_TRUE(waitFor(window, [&] { return ending.isReady(); }));
    EXPECT_TRUE(resultOf(ending));
    EXPECT_EQ(resultOf(asked), true) << "the user's answer, not the road's";
    EXPECT_EQ(window.navigator->routes().size(), 1);
    EXPECT_TRUE(pushed.isReady());
}

TEST(LeaveTest, ARoadThatCannotStopAsksAgainAndTellsTheGuardSo)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    window.show();
    int asks = 0;
    std::vector<bool> ending;
    auto *page = new GuardedPage([&](QWidget *guard) -> QCoro::Task<bool> {
        ++asks;
        ending.push_back(CommonPopScope::isEnding(guard));
        // A question each time; the first is dismissed, the second answered with Exit.
        auto asking = showMessage(guard, question());
        const std::optional<bool> answer = co_await asking;
        co_return answer.has_value();
    });
    auto pushed = BaseNavigator::push<int>(window.home, page);
    finishAnimations(window);

    auto leaving = window.navigator->leaveAll({}, true);
    ASSERT_TRUE(
        waitFor(window, [&] { return asks == 1 && window.navigator->top()->kind() == RouteKind::dialog; }));
    window.navigator->pop();
    ASSERT_TRUE(waitFor(window, [&] {
        return asks == 2 && window.navigator->top()->kind() == RouteKind::dialog;
    })) << "asked again after a dismissal";
    window.navigator->pop(std::any(false));
    ASSERT_TRUE(waitFor(window, [&] { return leaving.isReady(); }));
    EXPECT_TRUE(resultOf(leaving));
    EXPECT_EQ(ending, (std::vector<bool> {true, true}));
    EXPECT_EQ(window.navigator->routes().size(), 1);
}

TEST(LeaveTest, AGuardThatKeepsItsRouteWithoutAWordStopsALeaveButNotAnEnd)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    window.show();
    auto pushed = BaseNavigator::push<int>(window.home, new GuardedPage(keepWithoutAWord));
    finishAnimations(window);

    auto leaving = window.navigator->leaveAll();
    ASSERT_TRUE(waitFor(window, [&] { return leaving.isReady(); }));
    EXPECT_FALSE(resultOf(leaving));
    EXPECT_EQ(window.navigator->routes().size(), 2);

    auto ending = window.navigator->leaveAll({}, true);
    ASSERT_TRUE(waitFor(window, [&] { return ending.isReady(); }));
    EXPECT_TRUE(resultOf(ending));
    EXPECT_EQ(window.navigator->routes().size(), 1);
}

TEST(LeaveTest, TheCallersOwnRouteAndThoseUnderItStay)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    window.show();
    auto *caller = new FlatPage(QStringLiteral("Caller"));
    auto first = BaseNavigator::push<int>(window.home, caller);
    auto second = BaseNavigator::push<int>(window.home, new FlatPage(QStringLiteral("Above")));
    finishAnimations(window);
    auto leaving = window.navigator->leaveAll({}, false, Route::of(caller));
    const QPointer<QWidget> kept(caller);
    ASSERT_TRUE(waitFor(window, [&] { return leaving.isReady(); }));
    EXPECT_TRUE(resultOf(leaving));
    ASSERT_FALSE(kept.isNull()) << "the caller's own page went";
    EXPECT_EQ(window.navigator->top(), Route::of(kept));
    EXPECT_EQ(window.navigator->routes().size(), 2);
}

// A notice or an offered update, a message with only one answer, and one whose answer nobody
// reads: each tells something and holds nothing the user made, so a leave closes it with the pages
// (unanswered), where an open question stops it.
TEST(LeaveTest, ADialogThatOnlyTellsSomethingGoesWithThePages)
{
    const struct {
        const char *name;
        MessageOptions options;
        bool markedAsNotice;
    } rows[] = {
        {"a notice", question(), true},
        {"a message with one answer", {QStringLiteral("Refused."), {}, {}, {}, false}, false},
        {"a message that informs", {QStringLiteral("Done."), {}, {}, {}, true, false, true}, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        NavigatorWindow window;
        window.scope->setReducedMotion(true);
        window.show();
        auto pushed = BaseNavigator::push<int>(window.home, new FlatPage(QStringLiteral("Page")));
        auto shown = showMessage(window.home, row.options);
        finishAnimations(window);
        ASSERT_EQ(window.navigator->routes().size(), 3);
        if (row.markedAsNotice) {
            window.navigator->top()->setHoldsNothing(true);
        }

        auto leaving = window.navigator->leaveAll({});
        ASSERT_TRUE(waitFor(window, [&] { return leaving.isReady(); }));
        EXPECT_TRUE(resultOf(leaving)) << "it stopped the road";
        EXPECT_EQ(window.navigator->routes().size(), 1);
        ASSERT_TRUE(shown.isReady());
        EXPECT_FALSE(resultOf(shown).has_value()) << "nobody answered it";
    }
}

// A road that could stop when it asked and cannot any more (the session ends during a sign-out):
// the question the guard put for the sign-out is closed unanswered and put again as the session's
// end puts it, so that one question at a time stands for the route.
TEST(LeaveTest, ARoadThatTurnsIntoOneThatCannotStopPutsItsOpenQuestionAgainAsSuch)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    window.show();
    std::vector<bool> ending;
    std::vector<std::optional<bool>> answers;
    std::size_t mostRoutes = 0;
    auto *page = new GuardedPage([&](QWidget *guard) -> QCoro::Task<bool> {
        ending.push_back(CommonPopScope::isEnding(guard));
        auto asking = showMessage(guard, question());
        const std::optional<bool> answer = co_await asking;
        answers.push_back(answer);
        // Dismissed on a leave: the route stays; answered: it goes.
        co_return answer.has_value();
    });
    auto pushed = BaseNavigator::push<int>(window.home, page);
    finishAnimations(window);

    auto road = std::make_shared<LeaveRoad>();
    auto leaving = window.navigator->leaveAll({}, road, nullptr);
    const auto asked = [&](std::size_t times) {
        return waitFor(window, [&] {
            mostRoutes = std::max<std::size_t>(mostRoutes, window.navigator->routes().size());
            return ending.size() == times && window.navigator->top()->kind() == RouteKind::dialog;
        });
    };
    ASSERT_TRUE(asked(1));
    road->end();
    ASSERT_TRUE(asked(2)) << "asked again";
    EXPECT_EQ(ending, (std::vector<bool> {false, true}));
    EXPECT_EQ(answers, (std::vector<std::optional<bool>> {std::nullopt})) << "the first closed unanswered";
    EXPECT_EQ(mostRoutes, 3U) << "one question at a time";
    window.navigator->pop(std::any(false));
    ASSERT_TRUE(waitFor(window, [&] { return leaving.isReady(); }));
    EXPECT_TRUE(resultOf(leaving));
    EXPECT_EQ(window.navigator->routes().size(), 1);
}

// A guard whose user chose to save on a road that cannot stop, where the save did not go through,
// leaves its route to the user: the road waits until it goes instead of putting the question
// again before the user could mend what stopped the save.
TEST(LeaveTest, ARouteLeftToTheUserIsWaitedForAndNotAskedAgain)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    window.show();
    int asks = 0;
    auto *page = new GuardedPage([&](QWidget *guard) -> QCoro::Task<bool> {
        ++asks;
        auto asking = showMessage(guard, question());
        const std::optional<bool> answer = co_await asking;
        if (answer == true) {
            // Save, which does not go through.
            CommonPopScope::leaveToUser(guard);
        }
        co_return false;
    });
    auto pushed = BaseNavigator::push<int>(window.home, page);
    finishAnimations(window);

    auto leaving = window.navigator->leaveAll({}, true);
    ASSERT_TRUE(
        waitFor(window, [&] { return asks == 1 && window.navigator->top()->kind() == RouteKind::dialog; }));
    window.navigator->pop(std::any(true));
    EXPECT_FALSE(waitFor(window, [&] { return asks > 1 || leaving.isReady(); }))
        << "neither asked again nor gone past the route";
    EXPECT_EQ(window.navigator->routes().size(), 2);

    // The user finishes on the page: it goes, and so does the road.
    window.navigator->pop();
    ASSERT_TRUE(waitFor(window, [&] { return leaving.isReady(); }));
    EXPECT_TRUE(resultOf(leaving));
    EXPECT_EQ(asks, 1);
}

} // namespace
