// Request/answer round trips per second through the client's link (CoreController over
// CoreService) against the stand-in core, beside the same stand-in driven over a bare socket in
// the same run: the difference is the client's own overhead. Also the groups read from the core's
// list of proxies, as large profiles make it.
#include "async/SystemClock.h"
#include "corelink/CoreController.h"
#include "corelink/CoreEvents.h"
#include "corelink/CoreService.h"
#include "corelink/HelperClient.h"
#include "platform/AppPath.h"
#include "platform/CommonPrint.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace vantrel;

namespace {

class NoHelper final : public corelink::HelperClient {
public:
    QCoro::Task<bool> checkIsAdmin() override { co_return false; }
    QCoro::Task<bool> startCore(QString) override { co_return false; }
    QCoro::Task<bool> stopCore() override { co_return true; }
};

const QString kCore = QStringLiteral(VANTREL_BIN_DIR "/DorvikCore");

// The client's side: the stand-in started as the link's own child.
struct ClientLink {
    ClientLink()
        : paths(dir.path())
        , service(corelink::CoreServiceOptions {async::systemClock(), print, helper, events, kCore, {}})
        , controller(corelink::CoreControllerOptions {service, paths, {}, dir.path(), {}})
    {
        auto preload = service.preload();
        while (!preload.isReady()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        ready = service.isCompleted();
    }

    QTemporaryDir dir;
    platform::AppPath paths;
    platform::CommonPrint print;
    NoHelper helper;
    corelink::CoreEventManager events;
    corelink::CoreService service;
    corelink::CoreController controller;
    bool ready = false;
};

ClientLink &client()
{
    static ClientLink link;
    return link;
}

// The stand-in over a bare socket: lines written and counted, nothing decoded.
struct RawLink {
    RawLink()
    {
        server.listen(QHostAddress::LocalHost, 0);
        core.start(kCore, {QString::number(server.serverPort())});
        if (server.waitForNewConnection(10000)) {
            socket = server.nextPendingConnection();
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        }
    }
    ~RawLink()
    {
        core.kill();
        core.waitForFinished();
    }

    bool roundTrips(const QByteArray &batch, int count)
    {
        if (socket->write(batch) != batch.size()) {
            return false;
        }
        while (count > 0) {
            if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(10000)) {
                return false;
            }
            const QByteArray chunk = socket->readAll();
            count -= static_cast<int>(chunk.count('\n'));
        }
        return true;
    }

    QTcpServer server;
    QProcess core;
    QTcpSocket *socket = nullptr;
};

RawLink &raw()
{
    static RawLink link;
    return link;
}

QByteArray rawRequests(int count)
{
    QByteArray batch;
    for (int i = 0; i < count; ++i) {
        batch += R"({"method":"getIsInit","data":null,"id":"getIsInit#1734181234567890abcdefgh)"
            + QByteArray::number(i) + "\"}\n";
    }
    return batch;
}

void runClient(benchmark::State &state, int inFlight)
{
    ClientLink &link = client();
    if (!link.ready) {
        state.SkipWithError("the stand-in did not connect back");
        return;
    }
    std::vector<QCoro::Task<bool>> calls;
    calls.reserve(static_cast<std::size_t>(inFlight));
    for (auto _ : state) {
        calls.clear();
        for (int i = 0; i < inFlight; ++i) {
            calls.push_back(link.controller.isInit());
        }
        for (auto &call : calls) {
            while (!call.isReady()) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * inFlight);
}

void runRaw(benchmark::State &state, int inFlight)
{
    RawLink &link = raw();
    if (!link.socket) {
        state.SkipWithError("the stand-in did not connect back");
        return;
    }
    const QByteArray batch = rawRequests(inFlight);
    for (auto _ : state) {
        if (!link.roundTrips(batch, inFlight)) {
            state.SkipWithError("the link broke");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * inFlight);
}

void BM_RawOneAtATime(benchmark::State &state)
{
    runRaw(state, 1);
}
BENCHMARK(BM_RawOneAtATime)->UseRealTime();

void BM_RawInFlight(benchmark::State &state)
{
    runRaw(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_RawInFlight)->Arg(64)->UseRealTime();

void BM_ControllerOneAtATime(benchmark::State &state)
{
    runClient(state, 1);
}
BENCHMARK(BM_ControllerOneAtATime)->UseRealTime();

void BM_ControllerInFlight(benchmark::State &state)
{
    runClient(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_ControllerInFlight)->Arg(64)->UseRealTime();

// The core's answer to getProxies for a profile of `nodes` proxies in one selector group beside
// GLOBAL, as the text the link reads.
std::string proxiesAnswer(int nodes)
{
    model::Json answer = model::Json::object();
    model::Json names = model::Json::array();
    for (int i = 0; i < nodes; ++i) {
        names.push_back("Node " + std::to_string(i));
    }
    answer["GLOBAL"]
        = {{"name", "GLOBAL"}, {"type", "Selector"}, {"all", {"Many Nodes"}}, {"now", "Many Nodes"}};
    answer["Many Nodes"] = {{"name", "Many Nodes"}, {"type", "Selector"}, {"all", names}, {"now", "Node 0"}};
    for (const model::Json &name : names) {
        answer[name.get<std::string>()] = {{"name", name}, {"type", "Shadowsocks"}};
    }
    return answer.dump();
}

// Reading the groups of a large profile from the core's answer once it is parsed: the time
// should grow with the nodes, not with their square.
void BM_GroupsOfTheCoresAnswer(benchmark::State &state)
{
    const model::Json parsed = model::Json::parse(proxiesAnswer(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        model::Json answer = parsed;
        state.ResumeTiming();
        corelink::GroupList groups = corelink::buildProxyGroups(std::move(answer));
        benchmark::DoNotOptimize(groups);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GroupsOfTheCoresAnswer)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Parsing the same answer as the link does, for the figure beside it.
void BM_ParseOfTheCoresAnswer(benchmark::State &state)
{
    const std::string text = proxiesAnswer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        model::Json answer = model::Json::parse(text);
        benchmark::DoNotOptimize(answer);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseOfTheCoresAnswer)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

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
