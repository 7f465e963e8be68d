// The dashboard's painting, offscreen over a service graph on a temporary
// data directory: the first paint of the whole page (the goal is 50 ms), and
// one frame of the start button's breathing in the shown page, which
// repaints only the button's own rectangle.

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
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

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

// Counts what one frame paints: the widgets and their painted area.
class PaintCounter final : public QObject {
public:
    int widgets = 0;
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++widgets;
            const QRect box = static_cast<QPaintEvent *>(event)->rect();
            pixels += static_cast<qint64>(box.width()) * box.height();
        }
        return QObject::eventFilter(watched, event);
    }
};

// One frame of breathing in the whole page: the breath moves on one 60 Hz
// frame, and the window's pending update is painted as the platform's next
// frame would, so only the region the breath made dirty is painted.
void BM_BreathingFrame(benchmark::State &state)
{
    Graph graph;
    Host host;
    // Running, as the run time says.
    graph.controller.root().runTimeStates().runTimeProvider().set(qint64 {1000});
    auto *view = new ui::dashboard::DashboardView(contextOf(graph), &host.window);
    view->setGeometry(host.window.rect());
    host.window.show();
    QCoreApplication::processEvents();
    ui::dashboard::BigStartButton *button = view->startButton();
    auto *breath = button->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
    if (breath == nullptr || !button->isRunning()) {
        state.SkipWithError("the start button is not running");
        return;
    }
    // Driven frame by frame here rather than by the animation timer.
    breath->stop();
    QCoreApplication::processEvents();

    PaintCounter counter;
    for (QWidget *widget : host.window.findChildren<QWidget *>()) {
        widget->installEventFilter(&counter);
    }
    int frame = 0;
    for (auto _ : state) {
        breath->setCurrentTime((++frame * 16) % (2 * ui::dashboard::BigStartButton::kBreathMs));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    state.counters["widgets_per_frame"] = static_cast<double>(counter.widgets) / frame;
    state.counters["painted_px_per_frame"] = static_cast<double>(counter.pixels) / frame;
    state.counters["button_px"] = static_cast<double>(button->disc()->width() * button->disc()->height());
    state.counters["page_px"] = static_cast<double>(host.window.width() * host.window.height());
}
BENCHMARK(BM_BreathingFrame)->Unit(benchmark::kMicrosecond);

} // namespace
