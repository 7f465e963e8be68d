// The dashboard's painting, offscreen over a service graph on a temporary
// data directory: the first paint of the whole page (the goal is 50 ms), and
// one frame of the start button's breathing, which repaints only the
// button's own rectangle.

#include "ShellBenchGraph.h"

#include "colour/ColorScheme.h"

#include "ui/dashboard/BigStartButton.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeScope.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <memory>

using namespace vantrel;

namespace {

using bench::Graph;

ui::dashboard::DashboardContext contextOf(Graph &graph)
{
    return ui::dashboard::DashboardContext(
        graph.controller, async::systemClock(), graph.groups, graph.config, graph.user);
}

// A window with the client's theme, the way the shell holds its pages.
struct Host {
    QWidget window;
    ui::kit::ThemeScope *scope = new ui::kit::ThemeScope(&window,
        ui::kit::buildClientTheme(colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, false),
            ui::kit::ThemeMode::light, 1.0));

    Host() { window.resize(1040, 720); }
};

void BM_DashboardFirstPaint(benchmark::State &state)
{
    Graph graph;
    Host host;
    host.window.show();
    QCoreApplication::processEvents();
    QImage frame(host.window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *view = new ui::dashboard::DashboardView(contextOf(graph), &host.window);
        view->setGeometry(host.window.rect());
        view->show();
        QPainter painter(&frame);
        view->render(&painter);
        painter.end();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        delete view;
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_DashboardFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_BreathingFrame(benchmark::State &state)
{
    Graph graph;
    Host host;
    // Running, as the run time says.
    graph.controller.root().runTimeStates().runTimeProvider().set(qint64 {1000});
    auto *button
        = new ui::dashboard::BigStartButton(graph.controller, graph.user, nullptr, false, &host.window);
    button->resize(button->sizeHint());
    host.window.show();
    QCoreApplication::processEvents();
    QWidget *disc = button->disc();
    QImage frame(disc->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        disc->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["repainted_px"] = static_cast<double>(disc->width() * disc->height());
    state.counters["page_px"] = 1040.0 * 720.0;
}
BENCHMARK(BM_BreathingFrame)->Unit(benchmark::kMicrosecond);

} // namespace
