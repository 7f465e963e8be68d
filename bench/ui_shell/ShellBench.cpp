// Time from constructing the interface root to its first painted frame,
// offscreen, over a service graph on a temporary data directory (the goal
// is 300 ms). The graph is built once outside the timing: only the shell's
// own share of the start is measured here.

#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/GlobalState.h"
#include "async/Clock.h"
#include "corelink/HelperClient.h"
#include "panel/discovery/ConfigService.h"
#include "panel/discovery/DnsTxtService.h"
#include "panel/discovery/DomainRacingService.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/routing/FallbackProxyService.h"
#include "panel/state/OnlineSupportSessionControl.h"
#include "panel/state/PanelAppHost.h"
#include "panel/state/UserNotifier.h"
#include "panel/storage/StorageService.h"
#include "platform/AppPath.h"
#include "platform/ProfileFiles.h"
#include "ui/shell/Application.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageTable.h"
#include "viewstate/LayoutViewStates.h"
#include "viewstate/PanelUser.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include <unistd.h>

using namespace vantrel;

namespace {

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
        throw std::runtime_error("no downloads here");
        co_return platform::DownloadResponse {};
    }
};

class NoPanelApp final : public panel::PanelAppHost {
public:
    QCoro::Task<void> updateStatus(bool) override { co_return; }
    QCoro::Task<void> addProfileFormURL(QString, bool) override { co_return; }
    QCoro::Task<void> updateProfile(model::Profile) override { co_return; }
    QCoro::Task<void> deleteProfile(QString) override { co_return; }
    void setProfile(const model::Profile &) override { }
    void applyProfileDebounce(bool) override { }
    bool profileFileExists(const QString &) const override { return false; }
};

class SignedOut final : public viewstate::PanelUser {
public:
    bool isLoggedIn() const override { return false; }
    state::Subscription listen(QObject *, state::Listener<bool>) override { return {}; }
};

QByteArray benchAgent()
{
    return QByteArrayLiteral("vantrel-bench");
}

// The services the shell takes, on a temporary data directory.
struct Graph {
    QTemporaryDir data;
    platform::AppPath paths {data.path()};
    app::AppServices services {async::systemClock(), paths};
    NoHelper helper;
    NoDownloads downloads;
    app::GlobalState global {app::GlobalStateOptions {
        services, helper, downloads, QString(), QString(), QString(), [](const QString &) {}, {}, {}}};
    app::AppController controller {global};
    panel::StorageService storage {services.prefsStore(), services.protector(), async::systemClock()};
    panel::DomainRacingService racing {async::systemClock(), benchAgent};
    panel::ConfigService configService {async::systemClock(), racing,
        [] { return std::vector<runtime::RemoteConfigSourceEntry> {}; }, benchAgent};
    panel::DnsTxtService dnsTxt {async::systemClock(), std::vector<QString> {}};
    panel::FallbackProxyService fallback {global.coreController(), paths,
        panel::FallbackRouteHooks {[] { return model::SetupParams {}; }, [] {}}};
    panel::ConfigNotifier config {panel::ConfigNotifierServices {
        async::systemClock(), configService, dnsTxt, racing, storage, fallback, {}}};
    NoPanelApp panelApp;
    panel::OnlineSupportSessionControl support;
    panel::UserNotifier user {panel::UserNotifierServices {async::systemClock(), config, storage, fallback,
        global.root(), panelApp, support, QStringLiteral("vantrel-bench"), {}}};
    SignedOut signedOut;
    viewstate::ProxyGroupViewStates groups {global.configViews(), signedOut};
    colour::SystemColourState colours {std::nullopt, 0xFF1565C0u};
    ui::shell::PageTable pages;
    viewstate::LayoutViewStates layout {global.configViews(), groups, colours, pages.factory()};
    app::ShellFacilities shellFacilities;
    app::RunFacilities runFacilities;
    std::function<QCoro::Task<void>(QString)> fatal;

    Graph() { global.setAppController(&controller); }

    ui::shell::ShellContext context()
    {
        return ui::shell::ShellContext {global, controller, async::systemClock(), layout, colours, config,
            user, shellFacilities, runFacilities, fatal, nullptr, nullptr, {}, {}};
    }
};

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
