#include "ui/kit/Motion.h"
#include "ui/kit/ThemeScope.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantAnimation>
#include <QWidget>

using namespace vantrel::ui::kit;

namespace {

TEST(MotionTest, CurvesMatchTheirControlPoints)
{
    // Each curve runs from 0 to 1; the decelerating ones are far along
    // early, the accelerating ones far behind.
    EXPECT_GT(motion::emphasizedDecelerate().valueForProgress(0.2), 0.7);
    // (0, 0, 0, 1) at x = 0.3: t = 0.3^(1/3), y = 3(1 − t)t² + t³.
    EXPECT_NEAR(motion::standardDecelerate().valueForProgress(0.3), 0.7444, 0.005);
    EXPECT_LT(motion::standardAccelerate().valueForProgress(0.3), 0.25);
    EXPECT_LT(motion::emphasizedAccelerate().valueForProgress(0.5), 0.2);
    EXPECT_NEAR(motion::legacy().valueForProgress(0.5), 0.78, 0.05);
    for (const QEasingCurve &curve : {motion::standard(), motion::emphasized(), motion::legacyDecelerate(),
             motion::emphasizedAccelerate(), motion::linear()}) {
        EXPECT_NEAR(curve.valueForProgress(0), 0, 1e-6);
        EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-6);
    }
    // The CSS curves, at points where a polynomial stand-in (cubic or quad
    // in-out) would be far off.
    EXPECT_NEAR(motion::easeInOut().valueForProgress(0.25), 0.1291, 0.003);
    EXPECT_NEAR(motion::easeInOut().valueForProgress(0.5), 0.5, 0.003);
    EXPECT_NEAR(motion::ease().valueForProgress(0.25), 0.4094, 0.003);
    EXPECT_NEAR(motion::ease().valueForProgress(0.5), 0.8024, 0.003);
}

TEST(MotionTest, CriticallyDampedSpringArrivesWithoutOvershoot)
{
    const motion::CriticallyDampedSpring spring(0, 100, 0, 400);
    const double settle = spring.settleTime();
    EXPECT_GT(settle, 0.2);
    EXPECT_LT(settle, 1.5);
    double previous = 0;
    for (double t = 0; t <= settle; t += 0.01) {
        const double x = spring.position(t);
        EXPECT_LE(x, 100.0 + 1e-9) << t;
        EXPECT_GE(x, previous - 1e-9) << "moves one way only, at " << t;
        previous = x;
    }
    EXPECT_NEAR(spring.position(settle), 100, 0.01);
    // Thrown away from the target, it turns back once and still does not overshoot.
    const motion::CriticallyDampedSpring thrown(0, 10, -50, 400);
    EXPECT_LT(thrown.position(0.01), 0);
    for (double t = 0; t < 2; t += 0.01) {
        EXPECT_LE(thrown.position(t), 10.0 + 1e-9);
    }
}

TEST(MotionTest, ReducedMotionMakesEveryDurationZero)
{
    QWidget window;
    QWidget child(&window);
    auto *scope = new ThemeScope(&window, fallbackTheme());
    EXPECT_EQ(motion::motionDuration(&child, motion::medium2), motion::medium2);
    scope->setReducedMotion(true);
    EXPECT_EQ(motion::motionDuration(&child, motion::medium2), motion::Duration::zero());
    EXPECT_EQ(motion::motionDuration(&child, motion::extraLong4), motion::Duration::zero());

    double last = -1;
    EXPECT_EQ(
        motion::animate(&child, motion::medium2, motion::standard(), [&](double v) { last = v; }), nullptr);
    EXPECT_EQ(last, 1.0) << "jumps to the end at once";
    last = -1;
    motion::animateSpring(&child, motion::CriticallyDampedSpring(0, 5), [&](double v) { last = v; });
    EXPECT_NEAR(last, 5, 0.01);
}

TEST(MotionTest, AnimationEndsOnItsLastValueAndDiesWithItsOwner)
{
    QWidget owner;
    double last = -1;
    QVariantAnimation *animation
        = motion::animate(&owner, motion::short2, motion::emphasized(), [&](double v) { last = v; });
    ASSERT_NE(animation, nullptr);
    QSignalSpy finished(animation, &QAbstractAnimation::finished);
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_EQ(last, 1.0);

    auto *owned = new QWidget;
    QPointer<QVariantAnimation> running
        = motion::animate(owned, motion::extraLong4, motion::linear(), [](double) {});
    delete owned;
    EXPECT_TRUE(running.isNull());
}

} // namespace
