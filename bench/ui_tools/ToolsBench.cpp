// Time from asking for the tools page (the sidebar's settings button) to its
// first painted frame, offscreen, in a shown window over a service graph on
// a temporary data directory (the goal is 50 ms). The window is built once
// outside the timing.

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
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/Route.h"
#include "ui/shell/Application.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageTable.h"
#include "ui/tools/ToolsView.h"
#include "viewstate/LayoutViewStates.h"
#include "viewstate/PanelUser.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <stdexcept>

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
