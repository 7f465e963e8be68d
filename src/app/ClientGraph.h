#pragma once

#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/GlobalState.h"
#include "app/PanelBridge.h"
#include "app/SystemProxyFollower.h"
#include "async/Lifetime.h"
#include "colour/SystemColours.h"
#include "corelink/CoreManager.h"
#include "corelink/HelperClient.h"
#include "panel/discovery/ConfigService.h"
#include "panel/discovery/DnsTxtService.h"
#include "panel/discovery/DomainRacingService.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/routing/FallbackProxyService.h"
#include "panel/state/CommerceRepository.h"
#include "panel/state/NoticeNotifier.h"
#include "panel/state/OnlineSupportSessionControl.h"
#include "panel/state/ShopNotifier.h"
#include "panel/state/UserNotifier.h"
#include "panel/storage/StorageService.h"
#include "platform/desktop/AutoLaunch.h"
#include "platform/desktop/LaunchEntry.h"
#include "platform/desktop/Registry.h"
#include "platform/desktop/WindowExtManager.h"
#include "platform/http/HttpClient.h"
#include "platform/http/ProxyRule.h"
#include "platform/http/Request.h"
#include "platform/look/PlatformLook.h"
#include "platform/system/HelperService.h"
#include "platform/system/ProxyChannel.h"
#include "platform/system/SystemProxyController.h"
#include "runtime/SubscribeContentDecryptor.h"
#include "viewstate/LayoutViewStates.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::app {

struct ClientGraphOptions {
    // Made by the program entry once it holds the single-instance lock.
    AppServices &services;
    // The core executable the client starts as its own child.
    QString corePath {};
    // Makes the navigation item of each page; without one the items carry only their page.
    viewstate::LayoutViewStates::PageItemFactory pageItem {};
    // Where the packaged geo databases are; empty: "assets" beside the program.
    QString geoAssetsDir {};
    // The helper service's address; none: its fixed loopback port.
    std::optional<QUrl> helperUrl {};
    // The panel's remote configuration sources; empty: those of the built-in configuration.
    panel::ConfigService::SourceReader configSources {};
    // The DNS-over-HTTPS resolvers of the panel's discovery domains; none: the public ones.
    std::optional<std::vector<QString>> dnsResolvers {};
    // The probe clients of the panel's API host race; empty: direct ones and ones through the
    // local proxy a race names.
    panel::DomainRacingService::ClientFactory raceClients {};
    // The desktops' own proxy settings kept in step with the system one; empty: the tools
    // found on the search path.
    std::function<std::vector<std::unique_ptr<platform::system::DesktopProxyTool>>()> desktopProxyTools {};
    // Ends the process with the code; empty: std::exit. The program hands in the event
    // loop's exit.
    std::function<void(int code)> exitProcess {};
    // The system's look and languages; empty: the running system's own source.
    std::function<std::unique_ptr<platform::PlatformLookSource>()> lookSource {};
};

// The whole client below its window: the services, the global state and its one controller,
// the core link's manager, the platform facilities, the panel client and the view states, wired
// to each other. Made once by the program entry (tests make it on virtual time); the window is
// made over it and reads what it shows through the accessors.
//
// Life: construct, then `load` (the stored configuration, the panel client and the view states;
// the graph is ready when it completes), then, after the first painted frame, `initController`
// (core, profile, proxy). The shell fills the widget-facing slots of `shellFacilities` and
// `runFacilities` before that call.
class ClientGraph final : public QObject, private platform::WindowExtListener {
public:
    using FatalPresenter = std::function<QCoro::Task<void>(QString message)>;

    explicit ClientGraph(ClientGraphOptions options);
    Q_DISABLE_COPY_MOVE(ClientGraph)
    ~ClientGraph() override;

    // Loads the configuration (`version`: the system's major version) and builds the panel client
    // and the view states; the listeners that save, apply and follow changes start afterwards.
    // Throws what the load throws.
    QCoro::Task<void> load(qint64 version = 0);
    bool isReady() const { return m_ready; }

    // Once, after the first painted frame: hands the facilities to the controller and runs its
    // start-up (tray, window, preference check, core, profile, proxy).
    QCoro::Task<void> initController();
    // The orderly exit (the core stopped, the preferences saved), then the process ends with
    // `code`. A second request changes nothing.
    void requestExit(int code = 0);
    // The failure that ends the client. Before a presenter is set: logged, and the process ends
    // with 1 at once. Afterwards: shown by the presenter, then the orderly exit with 1.
    void fatal(const QString &why);
    // Set by the shell once its window shows; none goes back to ending at once.
    void setFatalPresenter(FatalPresenter presenter) { m_fatalPresenter = std::move(presenter); }

    // The system's requests to end the client (SIGTERM and SIGINT through TerminationSignals,
    // the window system's own) reach the orderly exit through this.
    platform::WindowExtManager &windowEvents() { return m_windowEvents; }

    // --- What the screens read
    AppServices &services() { return m_services; }
    async::Clock &clock() { return m_services.clock(); }
    platform::AppPath &paths() { return m_services.paths(); }
    const platform::CommonPrint &print() { return m_services.print(); }
    GlobalState &globalState() { return *m_state; }
    AppController &controller() { return *m_controller; }
    state::StateRoot &root() { return m_state->root(); }
    viewstate::ConfigViewStates &configViews() { return m_state->configViews(); }
    // The two below, the panel client and the view states exist once `load` has completed.
    viewstate::ProxyGroupViewStates &proxyGroupViews() { return *m_groupViews; }
    viewstate::LayoutViewStates &layoutViews() { return *m_layoutViews; }
    const colour::SystemColourState &systemColours() const { return m_systemColours; }
    // The system's look and languages as the platform reports them, followed by the shell.
    platform::PlatformLookSource &look() { return *m_look; }
    corelink::CoreManager &coreManager() { return *m_coreManager; }
    platform::http::Request &request() { return *m_request; }
    platform::http::ProxyRule &proxyRule() { return *m_rule; }
    platform::system::HelperService &helperService() { return *m_helperService; }
    platform::system::SystemProxyController &systemProxy() { return *m_systemProxy; }
    platform::AutoLaunch &autoLaunch() { return *m_autoLaunch; }
    // Facilities the shell completes (window, tray, dialogs); handed to the controller by
    // `initController` and before an exit.
    RunFacilities &runFacilities() { return m_runFacilities; }
    ShellFacilities &shellFacilities() { return m_shellFacilities; }

    panel::ConfigNotifier &panelConfig() { return *m_panelConfig; }
    panel::UserNotifier &user() { return *m_user; }
    panel::NoticeNotifier &notices() { return *m_notices; }
    panel::ShopNotifier &shop() { return *m_shop; }
    panel::CommerceRepository &commerce() { return *m_commerce; }
    panel::StorageService &panelStorage() { return *m_storage; }
    panel::FallbackProxyService &fallback() { return *m_fallback; }
    panel::OnlineSupportSessionControl &support() { return m_support; }

private:
    void onShouldTerminate() override { requestExit(0); }
    void buildPanel();
    void followState();
    void pushFacilities();
    platform::http::RouteState route() const;
    QCoro::Task<void> presentFatal(QString why);
    void endProcess(int code);

    AppServices &m_services;
    std::function<void(int)> m_exitProcess;
    ClientGraphOptions m_options;
    std::unique_ptr<platform::PlatformLookSource> m_look;
    colour::SystemColourState m_systemColours;
    platform::WindowExtManager m_windowEvents;

    // Route, downloads and the helper.
    std::unique_ptr<platform::http::ProxyRule> m_rule;
    std::unique_ptr<platform::http::ProxyRuleInstallation> m_ruleInstallation;
    std::unique_ptr<runtime::SubscribeContentDecryptor> m_decryptor;
    std::unique_ptr<platform::http::Request> m_request;
    std::unique_ptr<platform::http::HttpClient> m_helperHttp;
    std::unique_ptr<platform::system::HelperRequests> m_helperRequests;
    std::unique_ptr<platform::system::ServiceInstaller> m_serviceInstaller;
    std::unique_ptr<platform::system::HelperService> m_helperService;
    std::unique_ptr<corelink::HelperClientFor<platform::system::HelperService>> m_helperClient;

    // Start at sign-in and the system proxy.
    std::unique_ptr<platform::Registry> m_registry;
    std::unique_ptr<platform::LaunchEntry> m_launchEntry;
    std::unique_ptr<platform::AutoLaunch> m_autoLaunch;
    std::unique_ptr<platform::system::ProxyChannel> m_proxyChannel;
    std::unique_ptr<platform::system::SystemProxyController> m_systemProxy;

    // The state, the controller and the core's events.
    std::unique_ptr<GlobalState> m_state;
    std::unique_ptr<AppController> m_controller;
    std::unique_ptr<AppCoreManagerHost> m_coreHost;
    std::unique_ptr<corelink::CoreManager> m_coreManager;
    std::unique_ptr<SystemProxyFollower> m_follower;
    RunFacilities m_runFacilities;
    ShellFacilities m_shellFacilities;

    // The panel client.
    std::unique_ptr<panel::StorageService> m_storage;
    std::unique_ptr<panel::DomainRacingService> m_sourceRacing;
    std::unique_ptr<panel::DomainRacingService> m_racing;
    std::unique_ptr<panel::ConfigService> m_configService;
    std::unique_ptr<panel::DnsTxtService> m_dnsTxt;
    std::unique_ptr<panel::FallbackProxyService> m_fallback;
    std::unique_ptr<panel::ConfigNotifier> m_panelConfig;
    std::unique_ptr<ControllerPanelHost> m_panelHost;
    panel::OnlineSupportSessionControl m_support;
    std::unique_ptr<panel::UserNotifier> m_user;
    std::unique_ptr<panel::CommerceRepository> m_commerce;
    std::unique_ptr<panel::NoticeNotifier> m_notices;
    std::unique_ptr<panel::ShopNotifier> m_shop;

    // The view states and what follows them.
    std::unique_ptr<AccountPanelUser> m_panelUser;
    std::unique_ptr<viewstate::ProxyGroupViewStates> m_groupViews;
    std::unique_ptr<viewstate::LayoutViewStates> m_layoutViews;
    viewstate::DerivedHandle<model::Config> m_configState;
    viewstate::DerivedHandle<viewstate::ProxyGroupViewStates::NeedUpdateGroups> m_needUpdateGroups;

    FatalPresenter m_fatalPresenter;
    bool m_ready = false;
    bool m_exitRequested = false;
    int m_exitCode = 0;
    // Last: it ends first, so a load that ends after the graph went leaves it alone.
    async::Lifetime m_lifetime;
};

} // namespace vantrel::app
