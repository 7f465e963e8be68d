#include "NavigationTestSupport.h"
#include "support/WidgetShot.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/navigation/KeepScope.h"
#include "ui/kit/navigation/PageRoute.h"
#include "ui/kit/navigation/TransitionLayer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <QSignalSpy>
#include <QStackedLayout>

using namespace vantrel::ui::kit;
using vantrel::async::testing::resultOf;
using vantrel::test::finishAnimations;
using vantrel::test::FlatPage;
using vantrel::test::NavigatorWindow;
using vantrel::test::stepAnimations;

namespace {

struct PushCase {
    const char *name;
    int width;
    bool slides;
    int durationMs;
};

class PushByWidthTest : public ::testing::TestWithParam<PushCase> { };

TEST_P(PushByWidthTest, SlidesOrFadesAndReturnsThePoppedValue)
{
    const PushCase &c = GetParam();
    NavigatorWindow window({c.width, 500});
    window.show();
    auto *page = new FlatPage(QStringLiteral("Sub-page"), QColor(0xF8, 0xE0, 0xD0));
    auto pushed = BaseNavigator::push<int>(window.home, page);
    Route *route = window.navigator->top();
    ASSERT_EQ(Route::of(page), route);
    EXPECT_EQ(dynamic_cast<CommonRoute *>(route) != nullptr, c.slides);
    EXPECT_EQ(route->enterDuration().count(), c.durationMs);
    EXPECT_EQ(route->exitDuration().count(), c.durationMs);

    // Half way the pages are pictures on the transition layer; the live
    // page shows only when it has arrived.
    stepAnimations(window, 0.5);
    EXPECT_TRUE(window.navigator->transitionLayer()->isVisible());
    EXPECT_FALSE(page->isVisible());
    vantrel::test::saveWidgetShot(window, QStringLiteral("navigator-push-%1-half").arg(c.width));
    finishAnimations(window);
    EXPECT_FALSE(window.navigator->transitionLayer()->isVisible());
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(window.home->isVisible()) << "an opaque page hides the one under it";

    EXPECT_FALSE(pushed.isReady());
    window.navigator->pop(std::any(42));
    EXPECT_TRUE(window.home->isVisible()) << "the page under shows as soon as the top one leaves";
    ASSERT_TRUE(pushed.isReady());
    EXPECT_EQ(resultOf(pushed), 42);
    finishAnimations(window);
    EXPECT_EQ(window.navigator->routes().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Widths, PushByWidthTest,
    ::testing::Values(PushCase {"narrow600", 600, true, 300}, PushCase {"wide601", 601, false, 200}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(NavigatorTest, ClosedWithoutAValueGivesNothing)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    auto first = BaseNavigator::push<int>(window.home, new FlatPage(QStringLiteral("A")));
    window.navigator->pop();
    ASSERT_TRUE(first.isReady());
    EXPECT_EQ(resultOf(first), std::nullopt);
    EXPECT_FALSE(window.navigator->pop()) << "the home page stays";
}

// Pushes a page awaiting an int and closes it with text. True when the
// caller heard nothing, as a release build answers.
bool popWithAnotherType()
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    auto pushed = BaseNavigator::push<int>(window.home, new FlatPage(QStringLiteral("B")));
    window.navigator->pop(std::any(QStringLiteral("not a number")));
    return pushed.isReady() && !resultOf(pushed).has_value();
}

TEST(NavigatorDeathTest, RouteClosedWithAValueOfAnotherTypeIsAProgrammingError)
{
#ifdef QT_NO_DEBUG
    vantrel::test::LogLineCount lines("vantrel.ui.kit.navigation");
    EXPECT_TRUE(popWithAnotherType());
    EXPECT_EQ(lines.count(), 1) << "logged, not taken for a dismissal";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(popWithAnotherType(), "another type than its caller awaits");
#endif
}

TEST(NavigatorTest, PageUnderAPushedRouteHearsItIsCoveredAndUncovered)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    Route *homeRoute = Route::of(window.home);
    ASSERT_NE(homeRoute, nullptr);
    QSignalSpy current(homeRoute, &Route::currentChanged);

    auto pushed = BaseNavigator::push<int>(window.home, new FlatPage(QStringLiteral("Cover")));
    EXPECT_FALSE(homeRoute->isCurrent());
    window.navigator->pop();
    EXPECT_TRUE(homeRoute->isCurrent());
    ASSERT_EQ(current.size(), 2);
    EXPECT_FALSE(current[0][0].toBool());
    EXPECT_TRUE(current[1][0].toBool());
}

TEST(NavigatorTest, PoppedWhileEnteringRunsBackFromWhereItStood)
{
    NavigatorWindow window({400, 500});
    window.show();
    auto pushed = BaseNavigator::push<int>(window.home, new FlatPage(QStringLiteral("Half")));
    Route *route = window.navigator->top();
    stepAnimations(window, 0.6);
    const double reached = route->progress();
    ASSERT_GT(reached, 0.5);
    window.navigator->pop();
    EXPECT_EQ(route->status(), RouteStatus::reverse);
    EXPECT_EQ(route->previousStatus(), RouteStatus::forward);
    EXPECT_NEAR(route->progress(), reached, 1e-9) << "no jump at the turn";
    stepAnimations(window, 0.5);
    EXPECT_LT(route->progress(), reached);
    EXPECT_GT(route->progress(), 0.0);
    finishAnimations(window);
    EXPECT_TRUE(pushed.isReady());
}

TEST(NavigatorTest, ClosingTheNavigatorAnswersEveryWaiterWithNothing)
{
    auto window = std::make_unique<NavigatorWindow>();
    window->scope->setReducedMotion(true);
    auto first = BaseNavigator::push<int>(window->home, new FlatPage(QStringLiteral("1")));
    auto second = window->navigator->push<int>(
        std::make_unique<CommonDesktopRoute>(new FlatPage(QStringLiteral("2"))));
    window.reset();
    ASSERT_TRUE(first.isReady());
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(resultOf(first), std::nullopt);
    EXPECT_EQ(resultOf(second), std::nullopt);
}

TEST(NavigatorTest, NearestAndRootNavigator)
{
    NavigatorWindow window;
    auto *innerHome = new FlatPage(QStringLiteral("Inner"));
    auto *inner = new Navigator(innerHome);
    auto pushed = window.navigator->push<int>(std::make_unique<CommonDesktopRoute>(inner));
    EXPECT_EQ(Navigator::of(innerHome), inner);
    EXPECT_EQ(Navigator::rootOf(innerHome), window.navigator);
    EXPECT_EQ(Navigator::of(window.home), window.navigator);
    EXPECT_EQ(Navigator::rootOf(window.home), window.navigator);
    QWidget loose;
    EXPECT_EQ(Navigator::of(&loose), nullptr);
}

// A pop guard whose answer the test gives when it likes.
struct PendingAnswer {
    std::shared_ptr<vantrel::async::Completer<bool>> answer = vantrel::async::makeCompleter<bool>();
    int asked = 0;

    CommonPopScope::OnPop onPop()
    {
        return [this](QWidget *) -> QCoro::Task<bool> {
            ++asked;
            std::optional<bool> value = co_await answer->wait();
            co_return value.value_or(false);
        };
    }
};

TEST(NavigatorTest, PopScopeDecidesWhetherABackRequestCloses)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    for (const bool allow : {false, true}) {
        PendingAnswer guard;
        auto *scope = new CommonPopScope(new FlatPage(QStringLiteral("Guarded")), guard.onPop());
        auto pushed = BaseNavigator::push<int>(window.home, scope);
        window.navigator->maybePop();
        EXPECT_EQ(guard.asked, 1);
        EXPECT_EQ(window.navigator->top(), Route::of(scope)) << "the back request itself never pops";
        guard.answer->resolve(allow);
        EXPECT_EQ(pushed.isReady(), allow);
        EXPECT_EQ(window.navigator->routes().size(), allow ? 1 : 2);
        if (!allow) {
            window.navigator->pop();
        }
        finishAnimations(window);
    }
}

TEST(NavigatorTest, PopScopeAnsweringAfterThePageClosedPopsNothing)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    PendingAnswer guard;
    auto guarded = BaseNavigator::push<int>(
        window.home, new CommonPopScope(new FlatPage(QStringLiteral("Guarded")), guard.onPop()));
    window.navigator->maybePop();
    // Closed some other way while the answer was pending.
    window.navigator->pop();
    auto other = BaseNavigator::push<int>(window.home, new FlatPage(QStringLiteral("Other")));
    guard.answer->resolve(true);
    EXPECT_EQ(window.navigator->routes().size(), 2) << "the page now on top is not popped";
    EXPECT_FALSE(other.isReady());
}

// A question that fails on its way (the guard throws) is no longer open: the page stays, and the
// next back request asks again instead of being taken for a second press while it is asked.
TEST(NavigatorTest, PopScopeWhoseQuestionFailsStaysAndIsAskedAgain)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    auto failure = vantrel::async::makeCompleter<bool>();
    int asked = 0;
    auto *scope = new CommonPopScope(
        new FlatPage(QStringLiteral("Guarded")), [&asked, failure](QWidget *) -> QCoro::Task<bool> {
            ++asked;
            if (asked == 1) {
                static_cast<void>(co_await failure->wait());
                throw std::runtime_error("the question could not be shown");
            }
            co_return false;
        });
    auto pushed = BaseNavigator::push<int>(window.home, scope);
    window.navigator->maybePop();
    ASSERT_EQ(asked, 1);
    EXPECT_TRUE(scope->isAsking());
    failure->resolve(true);
    EXPECT_FALSE(scope->isAsking()) << "the failed question is over";
    EXPECT_EQ(window.navigator->top(), Route::of(scope)) << "the page stays";
    window.navigator->maybePop();
    EXPECT_EQ(asked, 2) << "the next back asks again";
    EXPECT_FALSE(pushed.isReady());
}

TEST(NavigatorTest, KeepScopeKeepsOrDropsAPageOutOfView)
{
    QWidget window;
    auto *stack = new QStackedLayout(&window);
    int builds = 0;
    const auto builder = [&builds] {
        ++builds;
        return new FlatPage(QStringLiteral("Kept"));
    };
    auto *kept = new KeepScope(builder, true);
    auto *dropped = new KeepScope(builder, false);
    auto *other = new FlatPage(QStringLiteral("Other"));
    stack->addWidget(kept);
    stack->addWidget(dropped);
    stack->addWidget(other);
    window.show();
    stack->setCurrentWidget(dropped);
    QPointer<QWidget> keptChild = kept->child();
    QPointer<QWidget> droppedChild = dropped->child();
    ASSERT_TRUE(keptChild && droppedChild);
    stack->setCurrentWidget(other);
    stack->setCurrentWidget(kept);
    stack->setCurrentWidget(other);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(keptChild) << "kept alive out of view";
    EXPECT_FALSE(droppedChild) << "dropped when it left the view";
    stack->setCurrentWidget(dropped);
    EXPECT_NE(dropped->child(), nullptr) << "built again when it comes back";
    EXPECT_EQ(builds, 3);
}

} // namespace
