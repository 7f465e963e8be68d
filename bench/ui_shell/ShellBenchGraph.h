// The services the shell takes, on a temporary data directory, for the
// benchmarks that build the interface: no helper, no downloads, signed out.
#pragma once

#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/CoreOwner.h"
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
#include "ui/shell/PageTable.h"
#include "ui/shell/ShellContext.h"
#include "viewstate/LayoutViewStates.h"
#include "viewstate/PanelUser.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QTemporaryDir>

#include <functional>
#include <stdexcept>
#include <vector>

namespace vantrel::bench {

// No body awaits anything, so each task is finished at once. Starting a core is refused, while
// stopping reports success, so a caller that shuts down sees no failure.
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
        // Inside a coroutine the exception is kept in the task and reaches the caller when it
        // awaits the result.
        throw std::runtime_error("no downloads here");
        // Never reached, but it makes this function a coroutine. Without it the throw would leave
        // the call itself, before any task was returned.
        co_return platform::DownloadResponse {};
    }
};

// Accepts every profile change and drops it, reporting the asynchronous ones as done.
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
    // The answer never changes, so the listener is dropped without being called and the
    // subscription is empty.
    state::Subscription listen(QObject *, state::Listener<bool>) override { return {}; }
};

// Handed over as a function, not as a value, to the racing and config services below. It is inline
// because several sources may include this header.
inline QByteArray benchAgent()
{
    return QByteArrayLiteral("vantrel-bench");
}

// The services the shell takes, on a temporary data directory.
struct Graph {
    // Members are built from top to bottom and destroyed in reverse, and later ones are given
    // earlier ones, so their order matters. The directory comes first because the paths need it,
    // and is removed last.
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
    // The source list is empty, so this supplies no remote configuration source.
    panel::ConfigService configService {async::systemClock(), racing,
        [] { return std::vector<runtime::RemoteConfigSourceEntry> {}; }, benchAgent};
    panel::DnsTxtService dnsTxt {async::systemClock(), std::vector<QString> {}};
    panel::FallbackProxyService fallback {global.coreOwner()};
    panel::ConfigNotifier config {panel::ConfigNotifierServices {
        async::systemClock(), configService, dnsTxt, racing, storage, fallback, {}}};
    NoPanelApp panelApp;
    panel::OnlineSupportSessionControl support;
    panel::UserNotifier user {panel::UserNotifierServices {async::systemClock(), config, storage, fallback,
        global.root(), panelApp, support, [] { return QStringLiteral("vantrel-bench"); }, {}}};
    // The view-states below take this fixed answer and not the user notifier above, so whatever
    // that notifier does leaves their login state alone.
    SignedOut signedOut;
    viewstate::ProxyGroupViewStates groups {global.configViews(), signedOut};
    colour::SystemColourState colours {std::nullopt, 0xFF1565C0u};
    ui::shell::PageTable pages;
    // Calls pages.factory() while being built, so the page table has to stand above it.
    viewstate::LayoutViewStates layout {global.configViews(), groups, colours, pages.factory()};
    app::ShellFacilities shellFacilities;
    app::RunFacilities runFacilities;
    std::function<QCoro::Task<void>(QString)> fatal;

    // The controller is built from the global state, so the global state can learn of it only
    // here, once both exist.
    Graph() { global.setAppController(&controller); }

    // Draws on the graph's own members, so the graph must outlive a shell built from the result:
    // declare the graph first, as the benchmarks do. The page table is not included and is passed
    // to the shell separately.
    ui::shell::ShellContext context()
    {
        return ui::shell::ShellContext {global, controller, async::systemClock(), layout, colours, config,
            user, shellFacilities, runFacilities, fatal, nullptr, nullptr, {}, {}};
    }
};

} // namespace vantrel::bench
