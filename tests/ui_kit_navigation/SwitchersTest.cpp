#include "NavigationTestSupport.h"
#include "support/WidgetShot.h"
#include "ui/kit/navigation/AnimatedCrossSlide.h"
#include "ui/kit/navigation/FadeScaleEnterBox.h"
#include "ui/kit/navigation/OpenContainer.h"
#include "ui/kit/navigation/SwitcherBox.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

using namespace vantrel::ui::kit;
using vantrel::test::finishAnimations;
using vantrel::test::FlatPage;
using vantrel::test::NavigatorWindow;
using vantrel::test::stepAnimations;

namespace {

TEST(SwitchersTest, CrossSlideTurnsBackFromWhereItStandsAndOnlyTheTopChildIsLive)
{
    QWidget window;
    new ThemeScope(&window, vantrel::test::navigationTheme(ThemeMode::light));
    auto *first = new FlatPage(QStringLiteral("First"));
    auto *second = new FlatPage(QStringLiteral("Second"));
    second->setFixedHeight(160);
    auto *slide = new AnimatedCrossSlide(first, second, CrossSlideState::showFirst, motion::medium1, &window);
    slide->resize(300, slide->sizeHint().height());
    window.show();
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());

    slide->setCrossSlideState(CrossSlideState::showSecond);
    EXPECT_EQ(slide->topChild(), second) << "the second is on top as soon as the slide runs toward it";
    stepAnimations(window, 0.5);
    const double turnedAt = slide->controller().value();
    EXPECT_NEAR(turnedAt, 0.5, 0.05);
    slide->setCrossSlideState(CrossSlideState::showFirst);
    EXPECT_EQ(slide->topChild(), first) << "the other child goes under at once";
    EXPECT_NEAR(slide->controller().value(), turnedAt, 1e-9) << "no jump at the turn";
    EXPECT_FALSE(second->isVisible()) << "the child under takes no input";
    finishAnimations(window);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());

    slide->setCrossSlideState(CrossSlideState::showSecond);
    finishAnimations(window);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(slide->sizeHint().height(), 160) << "the height follows the child on top";
}

TEST(SwitchersTest, SwitcherAnimatesOnlyForAChildWithANewKey)
{
    QWidget window;
    new ThemeScope(&window, vantrel::test::navigationTheme(ThemeMode::light));
    FadeThroughBox box(Qt::AlignLeft | Qt::AlignVCenter, &window);
    box.resize(200, 40);
    window.show();
    box.setChild(new QLabel(QStringLiteral("12 ms")), QStringLiteral("delay"));
    EXPECT_FALSE(box.isAnimating()) << "the first child simply appears";
    box.setChild(new QLabel(QStringLiteral("13 ms")), QStringLiteral("delay"));
    EXPECT_FALSE(box.isAnimating()) << "same key, no animation";
    EXPECT_TRUE(box.child()->isVisible());
    box.setChild(new QLabel(QStringLiteral("Timeout")), QStringLiteral("timeout"));
    EXPECT_TRUE(box.isAnimating());
    EXPECT_FALSE(box.child()->isVisible()) << "painted from pictures until it arrives";
    EXPECT_EQ(box.controller().duration().count(), 300);
    finishAnimations(window);
    EXPECT_TRUE(box.child()->isVisible());

    FadeRotationScaleBox spin(Qt::AlignCenter, &window);
    spin.setChild(new QLabel(QStringLiteral("A")), QStringLiteral("a"));
    spin.setChild(new QLabel(QStringLiteral("B")), QStringLiteral("b"));
    EXPECT_TRUE(spin.isAnimating());
    finishAnimations(window);
}

TEST(SwitchersTest, ExpandIconMadeExpandedIsAlreadyTurned)
{
    QWidget window;
    new ThemeScope(&window, vantrel::test::navigationTheme(ThemeMode::light));
    CommonExpandIcon open(true, &window);
    EXPECT_DOUBLE_EQ(open.turns(), 0.5);
    EXPECT_FALSE(open.controller().isRunning());
    CommonExpandIcon closed(false, &window);
    EXPECT_DOUBLE_EQ(closed.turns(), 0.0);
    window.show();
    closed.setExpand(true);
    EXPECT_TRUE(closed.controller().isRunning());
    EXPECT_EQ(closed.controller().duration().count(), 200);
    finishAnimations(window);
    EXPECT_DOUBLE_EQ(closed.turns(), 0.5);
}

TEST(SwitchersTest, EnterBoxFadesInOverItsFirstThirdAndGrowsFromSeventyPercent)
{
    EXPECT_DOUBLE_EQ(FadeScaleEnterBox::opacityAt(0), 0);
    EXPECT_DOUBLE_EQ(FadeScaleEnterBox::opacityAt(0.15), 0.5);
    EXPECT_DOUBLE_EQ(FadeScaleEnterBox::opacityAt(0.3), 1);
    EXPECT_DOUBLE_EQ(FadeScaleEnterBox::scaleAt(0), 0.7);
    EXPECT_DOUBLE_EQ(FadeScaleEnterBox::scaleAt(1), 1.0);

    QWidget window;
    auto *card = new FlatPage(QStringLiteral("Card"));
    auto *box = new FadeScaleEnterBox(card, &window);
    box->resize(120, 60);
    window.show();
    EXPECT_TRUE(box->isAnimating());
    finishAnimations(window);
    EXPECT_TRUE(card->isVisible());
    box->hide();
    box->show();
    EXPECT_FALSE(box->isAnimating()) << "plays once";
}

TEST(SwitchersTest, FlippedSequenceReplaysTheTimingBackwards)
{
    const TweenSequence open = openOpacitySequence();
    EXPECT_DOUBLE_EQ(open.value(0.1), 0.0) << "invisible for the first 20 %";
    EXPECT_DOUBLE_EQ(open.value(0.3), 0.5);
    EXPECT_DOUBLE_EQ(open.value(0.5), 1.0);
    const TweenSequence flipped = open.flipped();
    // Closing runs t from 1 to 0: opaque for the first 20 % of the time,
    // fading during the next 20 %, invisible for the rest.
    EXPECT_DOUBLE_EQ(flipped.value(0.9), 1.0);
    EXPECT_DOUBLE_EQ(flipped.value(0.7), 0.5);
    EXPECT_DOUBLE_EQ(flipped.value(0.5), 0.0);
    EXPECT_DOUBLE_EQ(closedOpacitySequence().value(0.42), 1.0);
}

TEST(SwitchersTest, ContainerCloseMirrorsItsTimingUnlessItInterruptsTheOpening)
{
    using S = RouteStatus;
    const ContainerFrame opening = containerTransformFrame(0.3, S::dismissed, S::forward);
    EXPECT_DOUBLE_EQ(opening.openOpacity, 0.5);
    // A close from the fully open page: the page stays opaque for the first
    // 20 % of the run back (t 1 to 0.8) and the box shrinks on the mirrored
    // curve.
    const ContainerFrame closing = containerTransformFrame(0.9, S::completed, S::reverse);
    EXPECT_DOUBLE_EQ(closing.openOpacity, 1.0);
    EXPECT_NEAR(closing.grown, 1.0 - motion::legacy().valueForProgress(0.1), 1e-9);
    EXPECT_DOUBLE_EQ(containerTransformFrame(0.5, S::completed, S::reverse).openOpacity, 0.0);
    // Turned back half way in: the same path as on the way in.
    const ContainerFrame turned = containerTransformFrame(0.3, S::forward, S::reverse);
    EXPECT_DOUBLE_EQ(turned.openOpacity, opening.openOpacity);
    EXPECT_DOUBLE_EQ(turned.grown, opening.grown);
    EXPECT_DOUBLE_EQ(turned.closedOpacity, 1.0);
}

TEST(SwitchersTest, OpenContainerReturnsThePagesValueAndShowsAgain)
{
    NavigatorWindow window({500, 600});
    window.scope->setReducedMotion(true);
    std::vector<std::optional<int>> closedWith;
    OpenContainer::Close closePage;
    auto *container
        = new OpenContainer([](const OpenContainer::Open &) { return new QLabel(QStringLiteral("Row")); },
            [&closePage](OpenContainer::Close close) {
                closePage = std::move(close);
                return new FlatPage(QStringLiteral("Opened"));
            },
            [&closedWith](
                std::optional<std::any> value) { closedWith.push_back(resultAs<int>(std::move(value))); },
            window.home);
    container->setGeometry(20, 40, 200, 48);
    window.show();
    for (const std::optional<int> value : {std::optional<int>(5), std::optional<int>()}) {
        QTest::mouseClick(container, Qt::LeftButton);
        EXPECT_EQ(window.navigator->routes().size(), 2);
        EXPECT_FALSE(container->isContentVisible()) << "hidden under its open page, holding its place";
        closePage(value ? std::optional<std::any>(*value) : std::nullopt);
        finishAnimations(window);
        EXPECT_TRUE(container->isContentVisible());
    }
    ASSERT_EQ(closedWith.size(), 2U);
    EXPECT_EQ(closedWith[0], 5);
    EXPECT_EQ(closedWith[1], std::nullopt);
}

TEST(SwitchersTest, OpenContainerTransitionGrowsTheBoxAndPageKeepsItsState)
{
    NavigatorWindow window({500, 600});
    window.show();
    QLineEdit *input = nullptr;
    OpenContainer::Close closePage;
    auto *container
        = new OpenContainer([](const OpenContainer::Open &) { return new QLabel(QStringLiteral("Row")); },
            [&](OpenContainer::Close close) {
                closePage = std::move(close);
                auto *page = new FlatPage(QStringLiteral("Opened"));
                input = new QLineEdit(page);
                return page;
            },
            {}, window.home);
    container->setGeometry(20, 40, 200, 48);
    container->open();
    Route *route = window.navigator->top();
    EXPECT_EQ(route->enterDuration().count(), 300);
    stepAnimations(window, 0.5);
    vantrel::test::saveWidgetShot(window, QStringLiteral("open-container-half"));
    finishAnimations(window);
    input->setText(QStringLiteral("typed"));
    QPointer<QLineEdit> kept = input;
    closePage(std::nullopt);
    stepAnimations(window, 0.5);
    EXPECT_TRUE(kept) << "the page lives on through its closing run";
    EXPECT_EQ(kept->text(), QStringLiteral("typed"));
    finishAnimations(window);
    EXPECT_TRUE(container->isContentVisible());
}

} // namespace
