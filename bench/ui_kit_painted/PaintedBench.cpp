// Frames per second of the painted parts that move on the dashboard: a
// 30-sample trend line taking a new sample every second of 60 frames, and
// the segmented bar while its thumb slides from end to end.
#include "colour/ColorScheme.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/charts/LineChart.h"
#include "ui/kit/painted/CommonTabBar.h"

#include <QImage>
#include <QPainter>
#include <QVariantAnimation>

#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>

using namespace vantrel;

namespace {

constexpr int kFramesPerSecond = 60;
// Integer division gives 16 ms, slightly less than a real frame at this rate.
constexpr int kFrameMs = 1000 / kFramesPerSecond;

ui::kit::Theme paintedBenchTheme()
{
    return ui::kit::buildClientTheme(
        colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, false), ui::kit::ThemeMode::light, 1.0);
}

// Draws the widget straight into the image, without the event loop. The image should have the
// widget's size. The painter must end before the pixels are read, and constBits reads them without
// making a copy.
void renderFrame(QWidget &widget, QImage &frame)
{
    QPainter painter(&frame);
    widget.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(frame.constBits());
}

void BM_LineChartThirtySamplesEachSecond(benchmark::State &state)
{
    QWidget window;
    new ui::kit::ThemeScope(&window, paintedBenchTheme());
    auto *chart = new ui::kit::LineChart(&window);
    chart->setGeometry(0, 0, 360, 120);
    window.resize(360, 120);
    window.show();
    std::deque<double> samples;
    // The sine keeps the starting samples between 10 and 90.
    for (int i = 0; i < 30; ++i) {
        samples.push_back(50 + 40 * std::sin(i / 4.0));
    }
    // The x values are the positions in the queue, 0 to 29, counted afresh on each feed. Dropping
    // the oldest sample therefore shifts the line one place to the left while its x range stays
    // the same.
    const auto feed = [&] {
        std::vector<ui::kit::LineChart::Point> points;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            points.push_back({static_cast<double>(i), samples[i]});
        }
        chart->setPoints(points);
    };
    feed();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    int frames = 0;
    int tick = 0;
    for (auto _ : state) {
        // True on frames 0, 60, 120 and so on. Time is counted in frames rather than by the clock,
        // so a fast machine takes a new sample more often than once a second, but the work per
        // frame stays the same.
        if (frames % kFramesPerSecond == 0) {
            samples.pop_front();
            ++tick;
            // One sample out and one in keeps the count at 30. The added 0 to 16 lets values leave
            // the starting range: tick 4 gives about 104.9, so the chart also has to cope with a
            // changing height.
            samples.push_back(50 + 40 * std::sin(tick / 3.0) + (tick % 5) * 4);
            feed();
        }
        renderFrame(window, frame);
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LineChartThirtySamplesEachSecond)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TabBarThumbInMotion(benchmark::State &state)
{
    QWidget window;
    new ui::kit::ThemeScope(&window, paintedBenchTheme());
    auto *bar = new ui::kit::CommonTabBar<int>(
        {{0, QStringLiteral("Rule")}, {1, QStringLiteral("Global")}, {2, QStringLiteral("Direct")}}, 0, {},
        ui::kit::TabBarLook {QMargins(3, 3, 3, 3), Qt::white, QColor(0xE8, 0xEA, 0xF0)}, &window);
    bar->setGeometry(0, 0, 320, bar->sizeHint().height());
    // The window takes the bar's own height, so the image made from its size holds the bar and
    // nothing else.
    window.resize(320, bar->height());
    window.show();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    int frames = 0;
    int elapsed = 0;
    int target = 2;
    for (auto _ : state) {
        QVariantAnimation *thumb = nullptr;
        // Looked up anew each frame, since a finished animation no longer counts as running;
        // finding none is how the loop learns that the thumb has arrived.
        for (QVariantAnimation *animation : bar->findChildren<QVariantAnimation *>()) {
            if (animation->state() == QAbstractAnimation::Running) {
                thumb = animation;
            }
        }
        if (thumb == nullptr) {
            // Arrived: send it back the other way.
            bar->setSelectedValue(target);
            // The targets alternate between 2 and 0, passing over the middle segment, so each trip
            // covers the full length of the bar.
            target = target == 2 ? 0 : 2;
            elapsed = 0;
        } else {
            elapsed += kFrameMs;
            // No events are handled in this loop, so the thumb moves only by these steps. The cap
            // lands the last one exactly on the end, which stops the animation: with 250 ms, the
            // step after 240 would be 256 and becomes 250.
            thumb->setCurrentTime(std::min(elapsed, thumb->duration()));
        }
        renderFrame(window, frame);
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TabBarThumbInMotion)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
