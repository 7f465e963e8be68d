// Time from asking for the tools page (the sidebar's settings button) to its
// first painted frame, offscreen, in a shown window over a service graph on
// a temporary data directory (the goal is 50 ms). The window is built once
// outside the timing.

#include "../ui_shell/ShellBenchGraph.h"

#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/Route.h"
#include "ui/shell/Application.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageTable.h"
#include "ui/tools/ToolsView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <functional>
#include <memory>

using namespace vantrel;

namespace {

using bench::Graph;

// Notes the first paint of a tools page, of the page itself or of anything in it.
class FirstToolsPaint final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            for (auto *widget = qobject_cast<QWidget *>(watched); widget != nullptr;
                 widget = widget->parentWidget()) {
                if (qobject_cast<ui::tools::ToolsView *>(widget) != nullptr) {
                    painted = true;
                    break;
                }
            }
        }
        return false;
    }
};

void waitFor(const std::function<bool()> &done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_ToolsSideSheetToFirstFrame(benchmark::State &state)
{
    Graph graph;
    auto shell = std::make_unique<ui::shell::Application>(graph.context(), graph.pages);
    bool shown = false;
    QObject::connect(shell.get(), &ui::shell::Application::firstFrame, shell.get(), [&] { shown = true; });
    shell->window().resize(1040, 720);
    shell->show();
    waitFor([&] { return shown; });
    FirstToolsPaint probe;
    qApp->installEventFilter(&probe);
    ui::kit::Navigator &navigator = shell->navigator();
    for (auto _ : state) {
        probe.painted = false;
        QElapsedTimer timer;
        timer.start();
        shell->context().openToolsSettings(&shell->homePage());
        waitFor([&] { return probe.painted; });
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        navigator.pop();
        waitFor([&] { return navigator.routes().size() <= 1; });
    }
    qApp->removeEventFilter(&probe);
}
BENCHMARK(BM_ToolsSideSheetToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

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
