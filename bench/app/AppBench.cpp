// Start-up of the global state up to a ready core, and a full apply of a profile with 5,000
// proxies and 50,000 rules, each beside the bare figure of the same run: the stand-in started and
// connected over a plain socket, and the core link's own apply of the finished runtime file. The
// difference is what the client's own layers cost. The apply and the group reload also report the
// longest stall of the event loop while they ran: answers of several megabytes must not freeze
// the interface.
#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/GlobalState.h"
#include "async/SystemClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

using namespace vantrel;

namespace {

const QString kCore = QStringLiteral(VANTREL_BIN_DIR "/DorvikCore");

class NoHelper final : public corelink::HelperClient {
public:
    QCoro::Task<bool> checkIsAdmin() override { co_return false; }
    QCoro::Task<bool> startCore(QString) override { co_return false; }
    QCoro::Task<bool> stopCore() override { co_return true; }
};

class NoDownloads final : public platform::ProfileDownloader {
public:
    QCoro::Task<platform::DownloadResponse> getFileResponseForUrl(QString) override
    {
        throw std::runtime_error("no downloads in this benchmark");
        co_return {};
    }
};

template <typename T> void finish(QCoro::Task<T> &task)
{
    while (!task.isReady()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

QByteArray largeProfile(int proxies, int rules)
{
    QByteArray text = "mixed-port: 0\nproxies:\n";
    QByteArray members;
    for (int i = 0; i < proxies; ++i) {
        const QByteArray name = "node-" + QByteArray::number(i);
        text += "  - {name: " + name + ", type: ss, server: s" + QByteArray::number(i)
            + ".example, port: 443, cipher: aes-128-gcm, password: x}\n";
        members += (i ? ", " : "") + name;
    }
    text += "proxy-groups:\n  - {name: Proxy, type: select, proxies: [" + members + "]}\n";
    text += "rules:\n";
    for (int i = 0; i + 1 < rules; ++i) {
        text += "  - DOMAIN-SUFFIX,site-" + QByteArray::number(i) + ".example.org,Proxy\n";
    }
    text += "  - MATCH,Proxy\n";
    return text;
}

// The longest gap between the ticks of a 1 ms timer: how long the event loop was blocked at once.
// On a machine shared with other work the wall-clock gap also holds the time the thread waited
// for a processor; the gap in the thread's own processor time leaves that out, and is what the
// client's code itself costs the interface.
class StallMeter {
public:
    StallMeter()
    {
        m_clock.start();
        m_lastCpu = threadCpuMs();
        m_tick.setInterval(1);
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, &m_tick, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            const double cpu = threadCpuMs();
            m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            m_lastCpu = cpu;
        });
        m_tick.start();
    }
    qint64 longest() const { return m_longest; }
    double longestCpu() const { return m_longestCpu; }

private:
    static double threadCpuMs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    double m_lastCpu = 0;
    double m_longestCpu = 0;
};

// One client on its own data directory, the services to the controller.
struct Client {
    explicit Client(const QString &home)
        : services(async::systemClock(), platform::AppPath(home))
        , state(app::GlobalStateOptions {services, helper, downloads, kCore, home + QStringLiteral("/assets"),
              QString(), [](const QString &) {}, {}, {}})
        , controller(state)
    {
        for (const char *name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"}) {
            QDir().mkpath(home + QStringLiteral("/assets"));
            QFile file(home + QStringLiteral("/assets/") + QLatin1String(name));
            file.open(QIODevice::WriteOnly);
            file.write("geo");
        }
    }
    ~Client()
    {
        auto closing = state.coreService().destroy();
        finish(closing);
    }

    // What "core ready" means to the controller: configuration loaded, core connected and
    // initialised.
    void startUp()
    {
        auto init = state.initApp(10);
        finish(init);
        auto preload = state.coreController().preload();
        finish(preload);
        auto ready = state.coreController().init(10);
        finish(ready);
    }

    NoHelper helper;
    NoDownloads downloads;
    app::AppServices services;
    app::GlobalState state;
    app::AppController controller;
};

void BM_StartUpToCoreReady(benchmark::State &run)
{
    for (auto _ : run) {
        run.PauseTiming();
        QTemporaryDir home;
        auto client = std::make_unique<Client>(home.path());
        run.ResumeTiming();
        client->startUp();
        run.PauseTiming();
        client.reset();
        run.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToCoreReady)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The bare figure: the stand-in started and connected back over a plain socket.
void BM_RawCoreConnect(benchmark::State &run)
{
    for (auto _ : run) {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QProcess core;
        core.start(kCore, {QString::number(server.serverPort())});
        server.waitForNewConnection(10000);
        run.PauseTiming();
        core.kill();
        core.waitForFinished();
        run.ResumeTiming();
    }
}
BENCHMARK(BM_RawCoreConnect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

struct ApplyFixture {
    ApplyFixture()
        : client(home.path())
    {
        client.startUp();
        const QString id = QStringLiteral("1");
        const QString path = client.services.paths().getProfilePath(id);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(largeProfile(5000, 50000));
        file.close();
        model::Profile profile;
        profile.id = id;
        client.state.root().config().modify([&](model::Config &config) {
            config.profiles = {profile};
            config.currentProfileId = id;
        });
    }
    QTemporaryDir home;
    Client client;
};

ApplyFixture &applyFixture()
{
    static ApplyFixture fixture;
    return fixture;
}

void BM_ApplyLargeProfile(benchmark::State &run)
{
    auto &fixture = applyFixture();
    qint64 longestStall = 0;
    double longestCpuStall = 0;
    for (auto _ : run) {
        StallMeter meter;
        auto apply = fixture.client.controller.setupClashConfig();
        finish(apply);
        longestStall = std::max(longestStall, meter.longest());
        longestCpuStall = std::max(longestCpuStall, meter.longestCpu());
    }
    if (!fixture.client.state.lastSetupState()) {
        run.SkipWithError("the apply failed");
    }
    run.counters["longest_stall_ms"] = static_cast<double>(longestStall);
    run.counters["longest_stall_cpu_ms"] = longestCpuStall;
}
BENCHMARK(BM_ApplyLargeProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The bare figure: the core link's apply of the runtime file the full apply left behind.
void BM_RawCoreLinkApply(benchmark::State &run)
{
    auto &fixture = applyFixture();
    for (auto _ : run) {
        auto setup = fixture.client.state.coreController().setupConfig(model::SetupParams {});
        finish(setup);
    }
}
BENCHMARK(BM_RawCoreLinkApply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A group reload of the applied profile: the core's proxy map of 5,000 entries, turned into groups.
void BM_GetProxiesGroups(benchmark::State &run)
{
    auto &fixture = applyFixture();
    if (!fixture.client.state.lastSetupState()) {
        auto apply = fixture.client.controller.setupClashConfig();
        finish(apply);
    }
    qint64 longestStall = 0;
    double longestCpuStall = 0;
    qsizetype members = 0;
    for (auto _ : run) {
        StallMeter meter;
        auto reload = fixture.client.controller.updateGroups();
        finish(reload);
        longestStall = std::max(longestStall, meter.longest());
        longestCpuStall = std::max(longestCpuStall, meter.longestCpu());
        const auto &groups = fixture.client.state.root().runTimeStates().groupsProvider().ref();
        members = groups.isEmpty() ? 0 : groups.front().all.size();
    }
    if (members < 5000) {
        run.SkipWithError("the groups do not list the profile's proxies");
    }
    run.counters["longest_stall_ms"] = static_cast<double>(longestStall);
    run.counters["longest_stall_cpu_ms"] = longestCpuStall;
}
BENCHMARK(BM_GetProxiesGroups)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
