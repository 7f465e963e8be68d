// The program's graph from the start of its construction to ready (the stored configuration
// loaded, the panel client and the view states built), on a fresh data folder and on one with
// a stored configuration, with the resident memory of the process once it is ready. The first
// painted frame and the window's memory are the shell's figures (StartupTimeline).
#include "app/AppServices.h"
#include "app/ClientGraph.h"
#include "app/StartupTimeline.h"
#include "async/SystemClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace vantrel;

namespace {

template <typename T> void finishTask(QCoro::Task<T> &task)
{
    while (!task.isReady()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

// The work the graph queued at start (the system proxy's clearing) runs before it goes: the
// system-proxy controller does not outlive a queued change.
void settleEvents()
{
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 100) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The graph as the entry builds it, with nothing outside the machine asked.
struct GraphClient {
    explicit GraphClient(const QString &home)
        : services(async::systemClock(), platform::AppPath(home))
        , graph(app::ClientGraphOptions {
              .services = services,
              .corePath = QStringLiteral(VANTREL_BIN_DIR "/DorvikCore"),
              .geoAssetsDir = home,
              .helperUrl = QUrl(QStringLiteral("http://127.0.0.1:9")),
              .configSources = [] { return std::vector<runtime::RemoteConfigSourceEntry> {}; },
              .dnsResolvers = std::vector<QString> {},
              .desktopProxyTools
              = [] { return std::vector<std::unique_ptr<platform::system::DesktopProxyTool>> {}; },
              .exitProcess = [](int) {},
          })
    {
    }
    app::AppServices services;
    app::ClientGraph graph;
};

void runGraphToReady(benchmark::State &run, bool storedConfig)
{
    double resident = 0;
    for (auto _ : run) {
        run.PauseTiming();
        QTemporaryDir home;
        if (storedConfig) {
            // A configuration as an earlier run leaves it.
            GraphClient earlier(home.path());
            auto loading = earlier.graph.load();
            finishTask(loading);
            auto saving = earlier.graph.controller().savePreferences();
            finishTask(saving);
            settleEvents();
        }
        run.ResumeTiming();
        auto client = std::make_unique<GraphClient>(home.path());
        auto loading = client->graph.load();
        finishTask(loading);
        run.PauseTiming();
        resident = double(app::residentMemoryBytes().value_or(0)) / (1024.0 * 1024.0);
        settleEvents();
        client.reset();
        run.ResumeTiming();
    }
    run.counters["resident_MiB"] = resident;
}

void BM_GraphToReadyFresh(benchmark::State &run)
{
    runGraphToReady(run, false);
}
BENCHMARK(BM_GraphToReadyFresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_GraphToReadyStoredConfig(benchmark::State &run)
{
    runGraphToReady(run, true);
}
BENCHMARK(BM_GraphToReadyStoredConfig)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
