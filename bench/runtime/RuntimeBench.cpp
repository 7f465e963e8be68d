// A large profile (5,000 proxies, 50,000 rules) built into the runtime configuration and
// written as YAML, the way an apply does it: on workers, while the event loop keeps ticking.
// Counters: the whole build-and-write time, and the longest gap between two event-loop ticks
// meanwhile (what the interface would feel as a stall).
#include "runtime/builder/LandingProxy.h"
#include "runtime/builder/RuntimeConfig.h"
#include "runtime/builder/YamlWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

using namespace vantrel;
using runtime::Json;

namespace {

// Generates a synthetic profile and times its conversion to runtime configuration and YAML. One
// benchmark starts the asynchronous task and pumps the event loop until it is ready, recording the
// gaps between timer ticks; the others run the build, the encoding, or build, encoding and file
// write in sequence on the calling thread. The profile is made before each timing loop and reused,
// so iterations work on equal input. The application object is created before any benchmark runs,
// because timers and event processing depend on it.
Json largeProfile(int proxies, int rules)
{
    Json config = Json::object();
    config["mixed-port"] = 7890;
    Json list = Json::array();
    Json members = Json::array();
    for (int i = 0; i < proxies; ++i) {
        const std::string name = "node-" + std::to_string(i);
        list.push_back(
            Json {{"name", name}, {"type", "vmess"}, {"server", "s" + std::to_string(i) + ".example"},
                {"port", 443}, {"uuid", "b831381d-6324-4d53-ad4f-8cda48b30811"}, {"alterId", 0},
                {"cipher", "auto"}, {"tls", true}, {"network", "ws"},
                {"ws-opts", Json {{"path", "/p"}, {"headers", {{"Host", "h.example"}}}}}});
        members.push_back(name);
    }
    config["proxies"] = std::move(list);
    // Both groups list every proxy name, so 5,000 proxies add 10,000 membership entries on top of
    // the proxy records themselves.
    config["proxy-groups"] = Json::array({Json {{"name", "Proxy"}, {"type", "select"}, {"proxies", members}},
        Json {
            {"name", "Auto"}, {"type", "url-test"}, {"proxies", members}, {"url", "http://probe.example"}}});
    Json ruleList = Json::array();
    for (int i = 0; i < rules - 1; ++i) {
        ruleList.push_back(i % 3 == 0 ? "DOMAIN-SUFFIX,site" + std::to_string(i) + ".example,Proxy"
                : i % 3 == 1          ? "IP-CIDR,10." + std::to_string(i % 250) + ".0.0/16,DIRECT,no-resolve"
                                      : "DOMAIN-KEYWORD,kw" + std::to_string(i) + ",Auto");
    }
    // MATCH accepts all traffic and rules are tried from the top, so it has to come last or the
    // rules after it would never apply.
    ruleList.push_back("MATCH,Proxy");
    config["rules"] = std::move(ruleList);
    return config;
}

void BM_BuildAndWriteLargeProfile(benchmark::State &state)
{
    const Json profile = largeProfile(5000, 50000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.yaml"));
    runtime::RuntimeInputs inputs;
    inputs.profileId = QStringLiteral("1");
    inputs.profilesDir = dir.path();
    inputs.addedRules = {{QStringLiteral("r"), QStringLiteral("DOMAIN,mine.example,MATCH")}};
    inputs.forceApiProxy = true;
    inputs.apiHosts = {QStringLiteral("https://api.panel.example")};
    runtime::LandingProxyItem landing;
    landing.id = QStringLiteral("1");
    landing.host = QStringLiteral("land.example");
    landing.port = 1080;
    inputs.landingItem = landing.toJson();

    // Both figures live outside the loop and keep the maximum over all iterations: runs of 400,
    // 520 and 450 ms report 520, not the mean.
    qint64 longestStall = 0;
    qint64 totalMs = 0;
    for (auto _ : state) {
        // The profile arrives from the core on this thread; copying it here is set-up.
        Json copy = profile;
        // Started before the task is launched, so the total also includes whatever the launching
        // call does on this thread before it returns.
        QElapsedTimer clock;
        clock.start();
        auto task = runtime::buildAndWriteRuntimeConfig(std::move(copy), inputs, path);
        // The interface thread's view: a tick every millisecond; the longest gap is the stall.
        qint64 last = clock.elapsed();
        // Declared after the clock and the last tick time that its handler captures by reference,
        // so it is destroyed before them at the end of each iteration.
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestStall = std::max(longestStall, now - last);
            last = now;
        });
        tick.start();
        // The timer belongs to this thread and fires only while events are processed here;
        // blocking on the task instead would leave no ticks to measure.
        while (!task.isReady()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        totalMs = std::max(totalMs, clock.elapsed());
        benchmark::DoNotOptimize(task);
    }
    state.counters["worst_ms"] = static_cast<double>(totalMs);
    state.counters["longest_stall_ms"] = static_cast<double>(longestStall);
}
// Wall time is used because the work runs on other threads, which this thread's CPU time would not
// show.
BENCHMARK(BM_BuildAndWriteLargeProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The two halves on their own, to see where the time goes.
void BM_BuildOnly(benchmark::State &state)
{
    const Json profile = largeProfile(5000, 50000);
    runtime::RuntimeInputs inputs;
    inputs.profileId = QStringLiteral("1");
    // Argument 0 builds without a landing proxy and argument 1 with one, so the difference between
    // the two results is the cost of that step.
    if (state.range(0) != 0) {
        runtime::LandingProxyItem landing;
        landing.host = QStringLiteral("land.example");
        landing.port = 1080;
        inputs.landingItem = landing.toJson();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(runtime::buildRuntimeConfig(profile, inputs));
    }
}
BENCHMARK(BM_BuildOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildEncodeWriteOnThisThread(benchmark::State &state)
{
    const Json profile = largeProfile(5000, 50000);
    QTemporaryDir dir;
    runtime::RuntimeInputs inputs;
    inputs.profileId = QStringLiteral("1");
    runtime::LandingProxyItem landing;
    landing.host = QStringLiteral("land.example");
    landing.port = 1080;
    inputs.landingItem = landing.toJson();
    for (auto _ : state) {
        // The build takes its input by move, so each iteration needs a new copy; pausing keeps
        // that copy out of the result.
        state.PauseTiming();
        Json copy = profile;
        state.ResumeTiming();
        const Json built = runtime::buildRuntimeConfig(std::move(copy), inputs);
        const std::string text = runtime::encodeYaml(built);
        // Opening write-only truncates the file left by the previous iteration. The file closes at
        // the end of the loop body, so flushing its buffer is timed too.
        QFile file(dir.filePath(QStringLiteral("config.yaml")));
        file.open(QIODevice::WriteOnly);
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
}
BENCHMARK(BM_BuildEncodeWriteOnThisThread)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EncodeOnly(benchmark::State &state)
{
    // This encodes the generated profile itself, not a built configuration, so the figure need not
    // equal the encoding share of the combined benchmark.
    const Json profile = largeProfile(5000, 50000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(runtime::encodeYaml(profile));
    }
}
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
