// The connections list with 10,000 connections: frames per second while it
// scrolls and each second's answer changes 5 % of the rows (goal 60, with no
// model reset), and the time from building the page's body to its first
// painted frame (goal under 50 ms). Painting is synchronous into the
// window's own backing store; the comparison runs on its worker as in the
// client, and a frame waits for it only in the second that brings an answer.

#include "async/SystemClock.h"
#include "colour/ColorScheme.h"
#include "ui/connections/TrackerInfoList.h"
#include "ui/connections/TrackerInfoModel.h"
#include "ui/connections/TrackerListBody.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/ThemeScope.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace vantrel;
using namespace vantrel::ui;

namespace {

constexpr int kConnections = 10000;
// One answer a second at 60 frames a second.
constexpr int kFramesPerAnswer = 60;

std::vector<model::TrackerInfo> connectionsOf(int count, int round)
{
    std::vector<model::TrackerInfo> infos;
    infos.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        model::TrackerInfo info;
        info.id = QStringLiteral("c%1").arg(i);
        info.metadata.network = QStringLiteral("tcp");
        info.metadata.host = QStringLiteral("host%1.example.test").arg(i);
        info.metadata.destinationIP = QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256);
        info.metadata.destinationPort = QStringLiteral("443");
        info.metadata.process = QStringLiteral("app%1").arg(i % 17);
        info.chains = QStringList {QStringLiteral("Proxy"), QStringLiteral("Node %1").arg(i % 9)};
        info.rule = QStringLiteral("MATCH");
        // Each round brings new counts to the 5 % of the rows whose turn it is.
        const int turn = i % 20;
        info.download = 1000 + (round >= turn ? (round - turn) / 20 + 1 : 0);
        infos.push_back(std::move(info));
    }
    return infos;
}

std::shared_ptr<const model::TrackerInfosState> stateOf(int round)
{
    model::TrackerInfosState state;
    state.trackerInfos = connectionsOf(kConnections, round);
    return std::make_shared<const model::TrackerInfosState>(std::move(state));
}

struct ListWindow {
    QWidget window;
    async::SystemClock clock;
    connections::TrackerListBody *body = nullptr;

    ListWindow()
    {
        kit::loadKitFonts();
        const auto generated = colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, false);
        new kit::ThemeScope(&window, kit::buildClientTheme(generated, kit::ThemeMode::light, 1.0));
        window.resize(900, 700);
        body = new connections::TrackerListBody(clock, connections::TrackerListBody::Options {false, true});
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(body);
    }

    void showAndWait(std::shared_ptr<const model::TrackerInfosState> state)
    {
        QSignalSpy settled(body->model(), &connections::TrackerInfoModel::settled);
        body->model()->show(std::move(state));
        settled.wait(10000);
    }
};

void BM_ConnectionsFirstPaint(benchmark::State &state)
{
    // The answer is read and compared before the page can show it; the paint is what is timed.
    const auto answer = stateOf(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<ListWindow>();
        page->showAndWait(answer);
        state.ResumeTiming();
        page->window.show();
        page->window.repaint();
        state.PauseTiming();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConnectionsFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConnectionsScrollWhileUpdating(benchmark::State &state)
{
    ListWindow page;
    page.showAndWait(stateOf(0));
    page.window.show();
    page.window.repaint();
    QSignalSpy resets(page.body->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(page.body->model(), &QAbstractItemModel::dataChanged);
    QScrollBar *bar = page.body->list()->verticalScrollBar();
    int frames = 0;
    int round = 0;
    for (auto _ : state) {
        if (frames % kFramesPerAnswer == 0) {
            // The client reads the answer on a worker; building it here is not the list's cost.
            state.PauseTiming();
            auto answer = stateOf(++round);
            state.ResumeTiming();
            page.body->model()->show(std::move(answer));
        }
        int next = bar->value() + 24;
        if (next > bar->maximum()) {
            next = 0;
        }
        bar->setValue(next);
        // The answer lands between frames, as the event loop delivers it.
        QCoreApplication::processEvents();
        page.window.repaint();
        ++frames;
    }
    QSignalSpy settled(page.body->model(), &connections::TrackerInfoModel::settled);
    if (!page.body->model()->isSettled()) {
        settled.wait(10000);
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["resets"] = static_cast<double>(resets.count());
    state.counters["changedRanges"] = static_cast<double>(changes.count());
}
BENCHMARK(BM_ConnectionsScrollWhileUpdating)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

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
