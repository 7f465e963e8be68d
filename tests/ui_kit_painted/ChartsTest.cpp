/*
 * Checks a line chart and a donut chart, first through their static geometry functions, then
 * through live widgets in a PaintedWindow. Line data goes through normalise into unit coordinates
 * and through curve into a path in pixels; donut data becomes arcs, with interpolate giving the
 * steps between two data sets. The morph test turns reduced motion off and steps the animation by
 * hand, so no result depends on real time. The last test saves a picture of both charts in each
 * brightness.
 */
#include "PaintedTestSupport.h"
#include "support/WidgetShot.h"
#include "ui/kit/charts/DonutChart.h"
#include "ui/kit/charts/LineChart.h"

#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vantrel::ui::kit;
using vantrel::test::PaintedWindow;

namespace {

constexpr double kPi = std::numbers::pi;

TEST(LineChartTest, TwoPointsGiveAStraightLineWithItsFill)
{
    // Both axes are scaled to 0..1, so the points become (0, 0) and (1, 1). The path then flips y
    // because pixels grow downwards: the lowest value lands at y 70 and the highest at y 0.
    const auto unit = LineChart::normalise({{0, 1}, {10, 5}});
    ASSERT_EQ(unit.size(), 2U);
    const QPainterPath path = LineChart::curve(unit, QSizeF(200, 70));
    ASSERT_EQ(path.elementCount(), 2);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 70));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(200, 0));

    PaintedWindow window;
    auto *chart = new LineChart(&window);
    chart->setColor(QColor(0, 0, 255));
    // The line rises from the left edge to the right. Pixel (150, 90) lies below its whole 70
    // pixel band and so in the fill, while (20, 5) is far above the line, which has hardly climbed
    // at x 20.
    chart->setGeometry(0, 0, 200, 100);
    chart->setPoints({{0, 1}, {10, 5}});
    const QImage image = chart->grab().toImage();
    // Under the line the fill shows, above it nothing.
    const QColor under = image.pixelColor(150, 90);
    EXPECT_GT(under.blue(), under.red());
    EXPECT_NE(image.pixelColor(20, 5), under);
}

TEST(LineChartTest, FewerThanTwoPointsDrawNothingAndEqualValuesLieLow)
{
    EXPECT_TRUE(LineChart::normalise({{1, 1}}).empty());
    const auto flat = LineChart::normalise({{0, 3}, {1, 3}, {2, 3}});
    // Equal values leave no range to divide by; they come out as 0, the bottom of the line's band.
    // With a height of 100 that band is 70 high, hence y 70 for each element of the path.
    const QPainterPath path = LineChart::curve(flat, QSizeF(300, 100 * LineChart::kLineShare));
    for (int i = 0; i < path.elementCount(); ++i) {
        EXPECT_DOUBLE_EQ(path.elementAt(i).y, 70.0) << i;
    }
    // The curve passes through the midpoints and is pulled towards the
    // interior points.
    const auto bent = LineChart::curve({{0, 0}, {0.5, 1}, {1, 0}}, QSizeF(100, 100));
    EXPECT_EQ(bent.elementAt(1).type, QPainterPath::CurveToElement);
    EXPECT_EQ(bent.pointAtPercent(0).toPoint(), QPoint(0, 100));
}

// The second series normalises to (0, 1), (0.5, 0), (1, 1). At 200 of 400 ms the first point is
// halfway from y 0 to 1, and the second halfway from x 1 to 0.5, which is 0.75. The third has no
// partner in the old series, so it stands at its target from the start.
TEST(LineChartTest, NewDataMorphsFromTheShownSeries)
{
    // Reduced motion must be off here, or the change would be over before it could be stepped.
    PaintedWindow window(ThemeMode::light, false);
    auto *chart = new LineChart(&window);
    chart->setDuration(std::chrono::milliseconds(400));
    chart->setPoints({{0, 0}, {1, 1}});
    chart->setPoints({{0, 1}, {1, 0}, {2, 1}});
    vantrel::test::stepAnimationsTo(window, 200);
    const auto shown = chart->shownSeries();
    ASSERT_EQ(shown.size(), 3U);
    EXPECT_NEAR(shown[0].y(), 0.5, 1e-9);
    EXPECT_NEAR(shown[0].x(), 0.0, 1e-9);
    EXPECT_NEAR(shown[1].x(), 0.75, 1e-9) << "x morphs from 1 to 0.5";
    EXPECT_EQ(shown[2], QPointF(1, 1)) << "an extra point starts at its place";
    vantrel::test::finishAllAnimations(window);
    EXPECT_EQ(chart->shownSeries()[1], QPointF(0.5, 0));
}

TEST(DonutChartTest, OneSliceLeavesOneGapAtTwelve)
{
    const double stroke = 10;
    // The ring is measured along the middle of its stroke, so the shorter side loses half a stroke
    // at either end: 100 - 10 = 90.
    const double diameter = DonutChart::diameterFor(QSizeF(120, 100), stroke);
    EXPECT_DOUBLE_EQ(diameter, 90);
    const auto arcs = DonutChart::arcs({DonutChartData(5, Qt::red)}, diameter, stroke);
    ASSERT_EQ(arcs.size(), 1U);
    // 2 * asin(stroke / diameter) is the angle whose chord is one stroke long, and 1.2 widens it
    // by a fifth. For 10 and 90 the gap is about 0.267, leaving a sweep of about 6.016 radians.
    const double gap = 2 * std::asin(stroke / diameter) * 1.2;
    EXPECT_NEAR(arcs[0].sweep, 2 * kPi - gap, 1e-12);
    // The gap runs from the arc's end round to its start, centred on −π/2.
    const double end = arcs[0].start + arcs[0].sweep;
    // The gap ends at the start angle one turn further on, so 2π is added before the two ends are
    // averaged and taken off again afterwards.
    EXPECT_NEAR((end + arcs[0].start + 2 * kPi) / 2 - 2 * kPi, -kPi / 2, 1e-12);

    // Slices without any value still share the ring equally instead of dividing by a zero total.
    const auto zeros = DonutChart::arcs({DonutChartData(0, Qt::red), DonutChartData(0, Qt::blue)}, 90, 10);
    ASSERT_EQ(zeros.size(), 2U);
    EXPECT_DOUBLE_EQ(zeros[0].sweep, zeros[1].sweep);
    EXPECT_TRUE(DonutChart::arcs({}, 90, 10).empty());
}

TEST(DonutChartTest, ChangesPassThroughTheGeometricMiddleAndEndOnTheData)
{
    const std::vector<DonutChartData> from {DonutChartData(1000, Qt::red), DonutChartData(10, Qt::blue)};
    const std::vector<DonutChartData> to {DonutChartData(10, Qt::red), DonutChartData(1000, Qt::blue)};
    const auto middle = DonutChart::interpolate(from, to, 0.5);
    ASSERT_EQ(middle.size(), 2U);
    // The weights are the data plus one, 1001 and 11, which keeps the geometric mean usable for a
    // zero. Halfway, both slices weigh about 104.9, where an arithmetic mean would give 506.
    EXPECT_NEAR(middle[0].weight(), std::sqrt(1001.0 * 11.0), 1e-9);
    EXPECT_NEAR(middle[1].weight(), std::sqrt(1001.0 * 11.0), 1e-9);

    // An animated ring ends on the same proportions as one shown at once.
    const auto end = DonutChart::interpolate(from, to, 1.0);
    EXPECT_NEAR(end[0].weight(), to[0].weight(), 1e-9);
    EXPECT_NEAR(end[1].weight(), to[1].weight(), 1e-9);

    const std::vector<DonutChartData> three {
        DonutChartData(1, Qt::red), DonutChartData(2, Qt::blue), DonutChartData(3, Qt::green)};
    // Slices are paired by index, so with two against three the target is returned whole, whatever
    // the progress of 0.3.
    EXPECT_EQ(DonutChart::interpolate(from, three, 0.3), three) << "a new count is drawn at once";
}

TEST(DonutChartTest, TextScaleThickensTheRing)
{
    PaintedWindow window;
    auto *chart = new DonutChart(&window);
    const double plain = chart->strokeWidth();
    EXPECT_DOUBLE_EQ(plain, 10);
    // A copy is changed and handed back through setTheme, so the chart gets the new scale the way
    // it gets any theme change.
    auto theme = window.scope->theme();
    theme.textScale = 1.4;
    window.scope->setTheme(theme);
    EXPECT_GT(chart->strokeWidth(), plain);
}

TEST(ChartsTest, Shots)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        PaintedWindow window(mode);
        const Theme &theme = window.scope->theme();
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, theme.color(vantrel::colour::Role::surfaceContainerLow));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto *layout = new QHBoxLayout(&window);
        auto *line = new LineChart;
        std::vector<LineChart::Point> points;
        for (int i = 0; i < 30; ++i) {
            // A slow wave with a small sawtooth of 0, 6, 12, 18 on top, to show how the curve
            // smooths uneven data.
            points.push_back({static_cast<double>(i), 40 + 30 * std::sin(i / 3.0) + (i % 4) * 6});
        }
        line->setPoints(points);
        auto *donut = new DonutChart;
        donut->setData({DonutChartData(3200, theme.color(vantrel::colour::Role::primary)),
            DonutChartData(1100, theme.color(vantrel::colour::Role::tertiary))});
        donut->setFixedSize(120, 120);
        // The line chart alone has a stretch factor, so it takes the width that the fixed 120
        // pixel donut leaves.
        layout->addWidget(line, 1);
        layout->addWidget(donut);
        window.resize(420, 140);
        window.show();
        const QString name = mode == ThemeMode::light ? QStringLiteral("kit5-charts-light")
                                                      : QStringLiteral("kit5-charts-dark");
        EXPECT_FALSE(vantrel::test::saveWidgetShot(window, name).isEmpty());
    }
}

} // namespace
