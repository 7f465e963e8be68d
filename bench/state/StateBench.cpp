// What one frequent event costs once it reaches the state: a log line, a
// request event or a traffic sample, with 5,000 proxies in the groups, 5,000
// measured delays and full histories. The figure to watch is that it does
// not grow with the groups or the delays: the rest of the root is shared.
#include "async/VirtualClock.h"
#include "state/StateRoot.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace vantrel;

namespace {

constexpr int kProxies = 5000;
constexpr int kGroups = 10;

model::AppState busyState()
{
    model::AppState state = model::AppState::initial(model::Brightness::light, 10);
    decltype(state.groups) groups;
    model::Group global;
    global.name = QStringLiteral("GLOBAL");
    for (int g = 0; g < kGroups; ++g) {
        model::Group group;
        group.name = QStringLiteral("group %1").arg(g);
        for (int p = 0; p < kProxies / kGroups; ++p) {
            model::Proxy proxy;
            proxy.name = QStringLiteral("proxy %1-%2").arg(g).arg(p);
            proxy.type = QStringLiteral("Shadowsocks");
            group.all.push_back(proxy);
            global.all.push_back(proxy);
        }
        groups.push_back(std::move(group));
    }
    groups.insert(groups.begin(), std::move(global));
    state.groups = std::move(groups);

    decltype(state.delayMap)::mapped_type delays;
    for (int p = 0; p < kProxies; ++p) {
        delays[QStringLiteral("proxy %1").arg(p)] = p;
    }
    state.delayMap[QStringLiteral("https://www.gstatic.com/generate_204")] = delays;
    return state;
}

struct Busy {
    async::VirtualClock clock;
    state::StateRoot root {clock, model::Config {}, busyState()};

    Busy()
    {
        auto &run = root.runTimeStates();
        for (std::size_t i = 0; i < model::AppState::kMaxLogs; ++i) {
            run.logsProvider().addLog(model::Log::app(QStringLiteral("line %1").arg(i)));
            model::TrackerInfo request;
            request.id = QString::number(i);
            run.requestsProvider().addRequest(std::move(request));
        }
        for (std::size_t i = 0; i < model::AppState::kMaxTraffics; ++i) {
            run.trafficsProvider().addTraffic({1024, 2048});
        }
    }
};

void BM_LogLine(benchmark::State &state)
{
    Busy busy;
    const model::Log line = model::Log::app(QStringLiteral("[TCP] 127.0.0.1:50000 --> example.com:443"));
    for (auto _ : state) {
        busy.root.runTimeStates().logsProvider().addLog(line);
    }
}
BENCHMARK(BM_LogLine);

void BM_RequestEvent(benchmark::State &state)
{
    Busy busy;
    model::TrackerInfo request;
    request.id = QStringLiteral("abc");
    request.chains = QStringList {QStringLiteral("proxy 1-1"), QStringLiteral("group 1")};
    for (auto _ : state) {
        busy.root.runTimeStates().requestsProvider().addRequest(request);
    }
}
BENCHMARK(BM_RequestEvent);

void BM_TrafficSample(benchmark::State &state)
{
    Busy busy;
    for (auto _ : state) {
        busy.root.runTimeStates().trafficsProvider().addTraffic({1024, 2048});
    }
}
BENCHMARK(BM_TrafficSample);

// A plain field next to the heavy ones: the price of the root copy alone.
void BM_ScalarChange(benchmark::State &state)
{
    Busy busy;
    qint64 runTime = 0;
    for (auto _ : state) {
        busy.root.runTimeStates().runTimeProvider().set(++runTime);
    }
}
BENCHMARK(BM_ScalarChange);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
