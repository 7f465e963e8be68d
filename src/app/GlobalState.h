#pragma once

#include "app/AppServices.h"
#include "async/Debouncer.h"
#include "async/Lifetime.h"
#include "async/Throttler.h"
#include "async/UpdateTaskScheduler.h"
#include "colour/SystemColours.h"
#include "corelink/CoreController.h"
#include "corelink/CoreEvents.h"
#include "corelink/CoreService.h"
#include "corelink/HelperClient.h"
#include "model/AppState.h"
#include "model/ClashConfig.h"
#include "model/Config.h"
#include "model/CoreLinkRecords.h"
#include "model/Enums.h"
#include "model/Profile.h"
#include "platform/ProfileFiles.h"
#include "runtime/builder/LandingProxy.h"
#include "runtime/builder/RuntimeConfig.h"
#include "state/StateRoot.h"
#include "viewstate/ConfigViewStates.h"
#include "viewstate/SetupState.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::app {

class AppController;
class CoreOwner;

using UpdateTask = async::UpdateTaskScheduler::UpdateTask;

// What the panel stored about the profile it manages; read fresh each time.
struct ManagedPanelBinding {
    std::optional<QString> boundProfileId;
    std::optional<QString> boundSubscribeUrl;
};

// What the profile road needs of the panel client. Every member may be left
// empty: the client then behaves as without a panel (online, no API hosts,
// nothing bound, nothing skipped).
struct PanelLink {
    // No subscription is downloaded while the panel runs offline.
    std::function<bool()> offlineMode;
    // The active API address first, then the effective hosts, repeats kept.
    std::function<QCoro::Task<QStringList>()> apiHosts;
    std::function<QStringList()> campusHosts;
    std::function<bool()> apiNeedsProxy;
    std::function<QCoro::Task<ManagedPanelBinding>()> loadBinding;
    std::function<QCoro::Task<void>()> clearBoundProfileId;
    // A profile that looks like a panel subscription but is not the bound one.
    std::function<bool(const model::Profile &, const ManagedPanelBinding &)> shouldSkipManagedProfile;
    // The proxy stopped: brings the fallback route back when the panel needs it.
    std::function<QCoro::Task<void>()> reactivateFallbackProxyIfNeeded;
    // Sends panel requests through the running core's local port ("socks5://127.0.0.1:<port>").
    std::function<QCoro::Task<void>(QString proxyUrl)> refreshApiRouteForProxy;
};

// The extra inputs of one full apply beside the core settings and the setup state.
struct SetupExtras {
    QStringList apiHosts;
    QStringList campusHosts;
    bool forceApiProxy = false;

    bool operator==(const SetupExtras &) const = default;
};

struct GlobalStateOptions {
    AppServices &services;
    corelink::HelperClient &helper;
    // Subscription downloads (the HTTP layer in the program, a loopback client in tests).
    platform::ProfileDownloader &downloader;
    // The core executable the client starts as its own child.
    QString corePath;
    // Where the geo databases shipped with the client are.
    QString geoAssetsDir;
    // The expected digest of the core executable, a build setting.
    QString coreSha256;
    corelink::FatalHandler fatal;
    corelink::GroupSorter sorter;
    PanelLink panel;
};

// The process's state: it owns the persisted configuration and the run-time
// state (through the state root), the core link, the shared debouncer and
// throttler, the profile files and the landing-proxy store, and offers the
// few services every layer needs beside the state containers. One instance,
// created by the program entry and handed to whoever needs it.
class GlobalState final {
public:
    explicit GlobalState(GlobalStateOptions options);
    GlobalState(const GlobalState &) = delete;
    GlobalState &operator=(const GlobalState &) = delete;
    ~GlobalState();

    // --- Owned stores and services
    AppServices &services() { return m_services; }
    async::Clock &clock() { return m_services.clock(); }
    state::StateRoot &root() { return *m_root; }
    viewstate::ConfigViewStates &configViews() { return *m_configViews; }
    const model::Config &config() const { return m_root->config().get(); }
    const model::AppState &appState() const { return m_root->appState().get(); }
    corelink::CoreEventManager &coreEvents() { return m_coreEvents; }
    corelink::CoreService &coreService() { return *m_coreService; }
    corelink::CoreController &coreController() { return *m_coreController; }
    // What the core runs is changed through this alone.
    CoreOwner &coreOwner() { return *m_coreOwner; }
    corelink::HelperClient &helper() { return m_helper; }
    platform::ProfileFiles &profileFiles() { return *m_profileFiles; }
    runtime::LandingProxyService &landingProxies() { return *m_landingProxies; }
    async::Debouncer<model::FunctionTag> &debouncer() { return m_debouncer; }
    async::Throttler<model::FunctionTag> &throttler() { return m_throttler; }
    const PanelLink &panel() const { return m_panel; }

    // --- Start-up
    // Loads the configuration and builds the run-time state; asks the core's
    // owner to clean up unowned profile files once the core is set up.
    QCoro::Task<void> initApp(qint64 version);
    // Loads the configuration (with the legacy core settings folded in).
    QCoro::Task<void> init();
    QCoro::Task<void> migrateOldData(model::Config config);
    // The client without screens: configuration, core, the current profile
    // with TUN off, then the proxy. The core's refusal of the profile, else
    // the empty text; throws when the core cannot be started.
    QCoro::Task<QString> runService(qint64 version);
    // How the stored configuration read at start-up; `corrupt` when it was
    // kept aside and the defaults are in use.
    const model::ConfigLoad &startupLoad() const { return m_startupLoad; }
    // Profile ids as the stored configuration knew them at start-up; false
    // until a readable configuration was seen, so nothing is cleaned up.
    bool canShakeStore() const { return !m_startupLoad.corrupt; }

    // --- Values the application controller reads and writes
    bool isPre() const { return m_isPre; }
    const QString &coreSha256() const { return m_coreSha256; }
    // The system's palette and accent colour as the client read them at start-up: the window's
    // theme and the previews of the system colour grow their schemes from these. Until the
    // program hands them over, a platform that offers neither (the default accent).
    const colour::SystemColourState &systemColours() const { return m_systemColours; }
    void setSystemColours(colour::SystemColourState colours) { m_systemColours = std::move(colours); }
    const std::optional<QDateTime> &startTime() const { return m_startTime; }
    void setStartTime(std::optional<QDateTime> time) { m_startTime = std::move(time); }
    // The proxy's run mark is set and lies in the past.
    bool isStart() const;
    // Completes once no core set-up is under way: a core that is not initialised refuses
    // configurations. False when no core is set up then.
    QCoro::Task<bool> waitForCoreSetUp();
    const std::optional<QDateTime> &lastUpdatePromptTime() const { return m_lastUpdatePromptTime; }
    void setLastUpdatePromptTime(std::optional<QDateTime> time) { m_lastUpdatePromptTime = std::move(time); }
    bool isService() const { return m_isService; }
    void setIsService(bool on) { m_isService = on; }
    const std::optional<viewstate::SetupState> &lastSetupState() const { return m_lastSetupState; }
    void setLastSetupState(std::optional<viewstate::SetupState> state)
    {
        m_lastSetupState = std::move(state);
    }
    AppController *appController() const { return m_appController; }
    void setAppController(AppController *controller);
    bool appControllerReady() const { return m_appControllerReady; }

    // --- Services for every layer
    // User agent of subscription downloads.
    QString ua() const;
    viewstate::SetupState getSetupState(const std::optional<QString> &profileId) const;
    // The user's selections and test URL the core is set up with: for the apply and for the
    // panel's fallback route when it gives the core back. The GLOBAL choice goes through the
    // active landing proxy.
    model::SetupParams setupParams();
    QCoro::Task<model::SetupParams> getSetupParams();
    // Writes the user's runtime file and hands it to the core: the empty text
    // when the core applied it, else its message; throws when building or
    // writing fails. The core's owner alone calls it.
    // `forTheSameCore`, when given, is asked just before the hand-over: false stops it there.
    QCoro::Task<QString> setupConfig(model::ClashConfig settings, viewstate::SetupState setupState,
        SetupExtras extras, std::function<bool()> forTheSameCore = {});
    // The effective runtime configuration of a profile for its preview; an
    // empty map after a reported failure.
    QCoro::Task<model::Json> getConfigMap(QString profileId);
    void startUpdateTasks(std::optional<std::vector<UpdateTask>> tasks = std::nullopt);
    void stopUpdateTasks();
    bool updateTasksRunning() const;
    // Transient notices go to whoever shows them (the status component);
    // without one they are only logged.
    void setNotifier(std::function<void(const QString &)> notifier) { m_notifier = std::move(notifier); }
    void showNotifier(const QString &text) const;
    // Message dialogs (title, text) go to the window's dialog host; without
    // one they fall back to a notice.
    void setMessageHost(std::function<void(const QString &, const QString &)> host)
    {
        m_messageHost = std::move(host);
    }
    void showMessage(const QString &title, const QString &message) const;
    // config.yaml in the data directory.
    QString runtimeConfigPath() const;
    // The access key of the external controller, for showing beside its
    // address: empty while the controller is closed or before a key was made.
    QString controllerSecret();

private:
    // The kept access key, made and kept (sealed) first when there is none or
    // the kept one no longer opens. Throws when it cannot be sealed.
    QString ensureControllerSecret();
    // The kept key in the clear; empty when none is kept or it does not open.
    QString openControllerSecret();
    // Writes the configuration when building the inputs made a new key.
    QCoro::Task<void> saveNewControllerSecret(model::SecretText before);
    runtime::RuntimeInputs runtimeInputs(const model::ClashConfig &settings,
        const viewstate::SetupState &setupState, const SetupExtras &extras);

    AppServices &m_services;
    corelink::HelperClient &m_helper;
    PanelLink m_panel;
    QString m_geoAssetsDir;
    QString m_coreSha256;
    std::unique_ptr<state::StateRoot> m_root;
    std::unique_ptr<viewstate::ConfigViewStates> m_configViews;
    async::Debouncer<model::FunctionTag> m_debouncer;
    async::Throttler<model::FunctionTag> m_throttler;
    corelink::CoreEventManager m_coreEvents;
    std::unique_ptr<corelink::CoreService> m_coreService;
    std::unique_ptr<corelink::CoreController> m_coreController;
    std::unique_ptr<CoreOwner> m_coreOwner;
    std::unique_ptr<platform::ConfigValidator> m_validator;
    std::unique_ptr<platform::ProfileFiles> m_profileFiles;
    std::unique_ptr<runtime::LandingProxyService> m_landingProxies;
    async::UpdateTaskScheduler m_updateTaskScheduler;
    std::vector<UpdateTask> m_updateTasks;
    std::function<void(const QString &)> m_notifier;
    std::function<void(const QString &, const QString &)> m_messageHost;

    model::ConfigLoad m_startupLoad;
    bool m_isPre = true;
    colour::SystemColourState m_systemColours {std::nullopt, colour::kDefaultAccentColor};
    std::optional<QDateTime> m_startTime;
    std::optional<QDateTime> m_lastUpdatePromptTime;
    bool m_isService = false;
    std::optional<viewstate::SetupState> m_lastSetupState;
    AppController *m_appController = nullptr;
    bool m_appControllerReady = false;
    // Last: it ends first, so work that ends after the state went leaves it alone.
    async::Lifetime m_lifetime;
};

} // namespace vantrel::app
