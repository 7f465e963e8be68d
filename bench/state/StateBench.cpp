// What one frequent event costs once it reaches the state: a log line, a
// request event or a traffic sample, with 5,000 proxies in the groups, 5,000
// measured delays and full histories. The figure to watch is that it does
// not grow with the groups or the delays: the rest of the root is shared.
#include "async/VirtualClock.h"
#include "state/StateRoot.h"
#include "viewstate/ConfigViewStates.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace vantrel;

namespace {

constexpr int kProxies = 5000;
constexpr int kGroups = 10;
const QString kTestUrl = QStringLiteral("https://www.gstatic.com/generate_204");

QString proxyName(int index)
{
    return QStringLiteral("proxy %1").arg(index);
}

class NobodyLoggedIn final : public viewstate::PanelUser {
public:
    bool isLoggedIn() const override { return false; }
    state::Subscription listen(QObject *, state::Listener<bool>) override { return {}; }
};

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
            proxy.name = proxyName(g * (kProxies / kGroups) + p);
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
        delays[proxyName(p)] = p;
    }
    state.delayMap[kTestUrl] = delays;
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

// One result of a delay test for proxy 1234, alternating between two values.
void oneDelayResult(Busy &busy)
{
    static qint64 turn = 0;
    busy.root.runTimeStates().delayDataSourceProvider().setDelays(
        {model::Delay {proxyName(1234), kTestUrl, ++turn % 2 == 0 ? 100 : 200}});
}

// With nobody listening: the price of the new delay map alone, which copies
// the 5,000 entries of its test URL.
void BM_OneDelayChange(benchmark::State &state)
{
    Busy busy;
    for (auto _ : state) {
        oneDelayResult(busy);
    }
}
BENCHMARK(BM_OneDelayChange);

// The same events with a delay listener on every proxy card, as the proxies
// page has them: 5,000 per-proxy delay values, each with one listener. A
// log line or a traffic sample must not reach them, and one proxy's delay
// must wake that proxy's listener alone.
struct Listened : Busy {
    QObject context;
    viewstate::ConfigViewStates config {root};
    NobodyLoggedIn user;
    viewstate::ProxyGroupViewStates groups {config, user};
    std::vector<std::shared_ptr<state::Derived<std::optional<qint64>>>> delays;
    qint64 woken = 0;

    Listened()
    {
        delays.reserve(kProxies);
        for (int p = 0; p < kProxies; ++p) {
            auto delay = groups.getDelayProvider(proxyName(p));
            delay->listen(&context, [this](const auto &, const auto &) { ++woken; });
            delays.push_back(std::move(delay));
        }
        QCoreApplication::processEvents();
    }
};

// Runs one event per iteration and lets the queued notifications run;
// "woken" counts listener calls per event.
template <typename Event> void measureListened(benchmark::State &state, Event event)
{
    Listened busy;
    for (auto _ : state) {
        event(busy);
        QCoreApplication::processEvents();
    }
    state.counters["woken"] = benchmark::Counter(double(busy.woken), benchmark::Counter::kAvgIterations);
}

void BM_LogLineWithDelayListeners(benchmark::State &state)
{
    const model::Log line = model::Log::app(QStringLiteral("[TCP] 127.0.0.1:50000 --> example.com:443"));
    measureListened(state, [&line](Busy &busy) { busy.root.runTimeStates().logsProvider().addLog(line); });
}
BENCHMARK(BM_LogLineWithDelayListeners);

void BM_TrafficSampleWithDelayListeners(benchmark::State &state)
{
    measureListened(state, [](Busy &busy) {
        busy.root.runTimeStates().trafficsProvider().addTraffic({1024, 2048});
    });
}
BENCHMARK(BM_TrafficSampleWithDelayListeners);

// One result of a delay test, delivered to its proxy's listener.
void BM_OneDelayChangeWithDelayListeners(benchmark::State &state)
{
    measureListened(state, &oneDelayResult);
}
BENCHMARK(BM_OneDelayChangeWithDelayListeners);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
