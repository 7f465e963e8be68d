#include "ui/kit/Render.h"
#include "async/VirtualClock.h"
#include "ui/kit/Motion.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

class RenderTest : public ::testing::Test {
protected:
    async::VirtualClock clock;
    async::Throttler<model::FunctionTag> throttler {clock};
    QWidget window;
    QStringList log;
    ui::kit::Render render {throttler, &window, [this](const QString &line) { log.append(line); }};
};

TEST_F(RenderTest, PausesOnceFiveSecondsAfterTheFirstRequest)
{
    render.pause();
    clock.advance(2s);
    render.pause();
    clock.advance(2s);
    render.pause();
    EXPECT_TRUE(log.isEmpty());
    clock.advance(999ms);
    EXPECT_TRUE(log.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(log, QStringList {QStringLiteral("pause")});
    EXPECT_TRUE(render.isPaused());
    EXPECT_FALSE(window.updatesEnabled());
    clock.advance(10s);
    EXPECT_EQ(log.size(), 1);
}

TEST_F(RenderTest, QuickHideAndShowNeverPauses)
{
    render.pause();
    clock.advance(4s);
    render.resume();
    clock.advance(10s);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(render.isPaused());
    EXPECT_TRUE(window.updatesEnabled());
}

TEST_F(RenderTest, ResumeActsOnlyAfterAPause)
{
    render.resume();
    EXPECT_TRUE(log.isEmpty());
    render.pause();
    clock.advance(5s);
    render.resume();
    render.resume();
    EXPECT_EQ(log, (QStringList {QStringLiteral("pause"), QStringLiteral("resume")}));
    EXPECT_TRUE(window.updatesEnabled());
}

class PaintCounter final : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

TEST_F(RenderTest, PausedWindowPaintsNothingAndResumeRepaintsAtOnce)
{
    auto *content = new PaintCounter(&window);
    content->resize(50, 50);
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(content->paints > 0, 2000);

    render.pause();
    clock.advance(5s);
    const int before = content->paints;
    content->update();
    QCoreApplication::processEvents();
    EXPECT_EQ(content->paints, before);

    render.resume();
    QTRY_VERIFY_WITH_TIMEOUT(content->paints > before, 2000);
}

TEST_F(RenderTest, ActiveRendersNowAndPausesAgainLater)
{
    render.pause();
    clock.advance(5s);
    render.active();
    EXPECT_FALSE(render.isPaused());
    clock.advance(5s);
    EXPECT_TRUE(render.isPaused());
    EXPECT_EQ(
        log, (QStringList {QStringLiteral("pause"), QStringLiteral("resume"), QStringLiteral("pause")}));
}

TEST_F(RenderTest, ActiveLeavesAWindowOnScreenRendering)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    render.active();
    clock.advance(10s);
    EXPECT_FALSE(render.isPaused()) << "a tray click must not freeze the window the user is looking at";
    EXPECT_TRUE(window.updatesEnabled());
}

TEST_F(RenderTest, HoldsAnimationsAndLiveTimersOnlyWhilePaused)
{
    QWidget child(&window);
    QVariantAnimation *animation
        = ui::kit::motion::animate(&child, 10s, ui::kit::motion::linear(), [](double) {});
    ASSERT_NE(animation, nullptr);
    auto *live = new QTimer(&child);
    ui::kit::motion::markLiveTimer(live);
    live->start(1000);
    auto *ordinary = new QTimer(&child);
    ordinary->start(1000);

    render.pause();
    clock.advance(5s);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Paused);
    EXPECT_FALSE(live->isActive());
    EXPECT_TRUE(ordinary->isActive()) << "only the kit's live timers stop";

    render.resume();
    EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(live->isActive());
}

} // namespace
