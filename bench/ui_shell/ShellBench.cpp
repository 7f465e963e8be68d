// Time from constructing the interface root to its first painted frame,
// offscreen, over a service graph on a temporary data directory (the goal
// is 300 ms). The graph is built once outside the timing: only the shell's
// own share of the start is measured here.

#include "ShellBenchGraph.h"

#include "ui/shell/Application.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageTable.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <memory>

#include <unistd.h>

using namespace vantrel;

namespace {

using bench::Graph;

void BM_ApplicationToFirstFrame(benchmark::State &state)
{
    Graph graph;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto shell = std::make_unique<ui::shell::Application>(graph.context(), graph.pages);
        bool painted = false;
        QObject::connect(
            shell.get(), &ui::shell::Application::firstFrame, shell.get(), [&] { painted = true; });
        shell->show();
        while (!painted) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        shell.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ApplicationToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Resident memory of the whole process with the window open and once it is
// hidden (goals 50 MB and 35 MB), as counters in megabytes.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    const double pages = fields.size() > 1 ? fields[1].toDouble() : 0;
    return pages * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_ResidentMemory(benchmark::State &state)
{
    Graph graph;
    auto shell = std::make_unique<ui::shell::Application>(graph.context(), graph.pages);
    bool painted = false;
    QObject::connect(shell.get(), &ui::shell::Application::firstFrame, shell.get(), [&] { painted = true; });
    shell->show();
    while (!painted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    double open = 0;
    double hidden = 0;
    for (auto _ : state) {
        shell->window().show();
        QCoreApplication::processEvents();
        open = residentMegabytes();
        shell->window().hide();
        QCoreApplication::processEvents();
        hidden = residentMegabytes();
    }
    state.counters["open_mb"] = open;
    state.counters["hidden_mb"] = hidden;
}
BENCHMARK(BM_ResidentMemory)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
