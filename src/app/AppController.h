#pragma once

#include "app/GlobalState.h"
#include "async/TimerHandle.h"
#include "corelink/CoreManager.h"
#include "model/CommonRecords.h"
#include "model/Profile.h"
#include "platform/CommonPrint.h"
#include "util/OrderedMap.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace vantrel::platform::system {
class HelperService;
class SystemProxyController;
} // namespace vantrel::platform::system

namespace vantrel::app {

// Picks what the user imports; the widgets layer provides the dialogs, tests
// give fixed answers. Absent pickers mean "nothing chosen".
struct ImportPickers {
    struct PickedFile {
        QString name;
        QByteArray bytes;
    };
    std::function<QCoro::Task<std::optional<PickedFile>>()> pickFile;
    // The URL read from a QR code image; throws the "no valid QR code" text
    // when the image holds none.
    std::function<QCoro::Task<std::optional<QString>>()> pickQrCodeUrl;
    // Back to the first page and over to the profiles page.
    std::function<void()> showProfiles;
};

// The platform pieces that the run steps reach. Each may be absent: the
// facility does not exist here (no system proxy, no helper service) or the
// interface has not provided it yet.
struct RunFacilities {
    // Installs the helper service when TUN needs it.
    platform::system::HelperService *helperService = nullptr;
    platform::system::SystemProxyController *systemProxy = nullptr;
    // Rebuilds the tray with its icon recreated.
    std::function<void()> updateTray;
    // Makes the start-with-system registration follow the setting.
    std::function<void(bool autoLaunch)> followAutoLaunch;
    std::function<void(bool visible)> showWindow;
    // A message dialog with confirm and cancel: true, false, or none when dismissed.
    std::function<QCoro::Task<std::optional<bool>>(QString title, QString message)> confirm;
    // The orderly exit of the program.
    std::function<QCoro::Task<void>()> handleExit;
};

// The one object behind every user action and most automatic ones: it reads
// and writes the state containers, drives the core and asks the global state
// for notices and runs. One instance is in use at a time.
class AppController final : public QObject {
public:
    // `rootContext` tells whether the interface is still there; nothing
    // shown through it outlives it.
    explicit AppController(GlobalState &globalState, QObject *rootContext = nullptr);
    Q_DISABLE_COPY_MOVE(AppController)
    ~AppController() override;

    GlobalState &globalState() { return m_globalState; }
    state::StateRoot &root() { return m_globalState.root(); }
    bool isMounted() const { return m_rootContext != nullptr || !m_hadRootContext; }
    qint64 delayEpoch() const { return m_delayEpoch; }
    void setDelayEpoch(qint64 epoch) { m_delayEpoch = epoch; }

    // --- Guarded run
    // Runs `function`; a failure is logged as "<title>===> <error>" and shown
    // (a notice when `silence`, else a dialog), and gives none. The loading
    // flag is started when `needLoading` and then stopped at the end.
    template <typename Function>
    auto safeRun(Function function, QString title = {}, bool needLoading = false, bool silence = true)
        -> QCoro::Task<std::optional<typename std::invoke_result_t<Function>::value_type>>;
    // The same for functions without a value; true when it completed.
    template <typename Function>
    QCoro::Task<bool> safeRunVoid(
        Function function, QString title = {}, bool needLoading = false, bool silence = true);

    // --- Profiles and configuration apply
    void setImportPickers(ImportPickers pickers) { m_pickers = std::move(pickers); }
    QCoro::Task<void> addProfileFormURL(QString url, bool preventNavigation = false);
    QCoro::Task<void> addProfileFormFile();
    QCoro::Task<void> addProfileFormQrCode();
    QCoro::Task<void> addProfile(model::Profile profile);
    QCoro::Task<void> updateProfile(model::Profile profile);
    QCoro::Task<void> updateProfiles();
    QCoro::Task<void> autoUpdateProfiles();
    QCoro::Task<void> applyProfile(bool silence = false);
    void applyProfileDebounce(bool silence = false);
    QCoro::Task<void> setupClashConfig();
    void setupClashConfigDebounce();
    QCoro::Task<void> updateClashConfig();
    void updateClashConfigDebounce();
    void checkNeedSetup();
    void handleChangeProfile();
    void setProfile(const model::Profile &profile);
    void setProfiles(const QList<model::Profile> &profiles);
    void setProfileAndAutoApply(const model::Profile &profile);
    QCoro::Task<void> deleteProfile(QString id);
    QCoro::Task<void> clearEffect(QString profileId);
    // Runs autoUpdateProfiles this long after the call, and again this long
    // after each run ends.
    static constexpr async::Duration kAutoUpdateInterval {1200 * 1000};
    void scheduleAutoUpdate();
    // A change of the current profile's setup inputs applies it again; a
    // change of the core settings sends them. Called once by the owner.
    void followConfigChanges();

    // --- Run state, core connection
    // (the start-up sequence, the core link, start and stop of the proxy, TUN
    // authorisation; defined in AppControllerRun*.cpp)
    void setRunFacilities(RunFacilities facilities) { m_run = std::move(facilities); }
    // Once, after the first frame: window and tray, the preference check,
    // the core connection, the profile and the proxy. The client counts as
    // initialised afterwards even when the core did not connect.
    QCoro::Task<void> init();
    // Starts or stops the proxy. A start while no core can be connected
    // leaves the proxy stopped; the connection failure has been shown.
    QCoro::Task<void> updateStatus(bool isStart);
    void updateStart();
    QCoro::Task<void> tryStartCore();
    QCoro::Task<void> restartCore(bool restoreStart = false);
    QCoro::Task<void> cleanupRuntimeAfterCoreDisconnected();
    void updateTun();
    void updateSystemProxy();
    QCoro::Task<void> updateTraffic();
    void updateRunTime();
    // An error result (false) means the authorisation restarted the core,
    // which applied the profile itself.
    QCoro::Task<bool> requestAdmin(bool enableTun);
    QCoro::Task<void> refreshPanelApiRouteForRuntimeProxy();
    // "socks5://127.0.0.1:<port>" of the mixed port, else of the SOCKS port.
    std::optional<QString> getRuntimeProxyUrl() const;

    // --- Groups, proxy choice, delays and mode
    // (defined in AppControllerGroups*.cpp)
    QCoro::Task<void> updateGroups();
    void updateGroupsDebounce();
    QCoro::Task<void> updateProviders();
    void setProvider(const model::ExternalProvider &provider);
    // An empty proxy name clears the choice of a group that chooses itself.
    QCoro::Task<void> changeProxy(QString groupName, QString proxyName);
    void changeProxyDebounce(QString groupName, QString proxyName);
    void changeMode(model::Mode mode);
    void updateMode();
    void updateCurrentGroupName(const QString &groupName);
    std::optional<QString> getCurrentGroupName() const;
    QList<model::Group> getCurrentGroups() const;
    void updateCurrentSelectedMap(const QString &groupName, const QString &proxyName);
    void updateCurrentUnfoldSet(const util::OrderedSet<QString> &unfoldSet);
    void setDelay(const model::Delay &delay, std::optional<qint64> epoch = std::nullopt);
    void setDelays(const std::vector<model::Delay> &delays, qint64 epoch);
    void clearDelay();
    void addSortNum();
    QString getRealTestUrl(const std::optional<QString> &url) const;
    std::optional<QString> getSelectedProxyName(const QString &groupName) const;
    int getProxiesColumns() const;
    void addCheckIpNumDebounce();
    QCoro::Task<void> updateLocalIp();
    void handleConnectivityChanged();

private:
    // Logs and shows a failure of a guarded run.
    void reportFailure(const QString &title, std::exception_ptr error, bool silence);
    void startLoading();
    void stopLoading();

    // Profiles and configuration apply
    QCoro::Task<ManagedPanelBinding> loadManagedPanelBinding();
    bool shouldSkipManagedPanelProfile(
        const model::Profile &profile, const ManagedPanelBinding &binding) const;
    QCoro::Task<void> applyProfileInner();
    QCoro::Task<void> setupClashConfigInner();
    QCoro::Task<void> updateClashConfigInner();
    static QCoro::Task<void> runScheduledAutoUpdate(QPointer<AppController> self);
    QString importTitle() const;

    // Run state, core connection
    QCoro::Task<void> handlePreference();
    QCoro::Task<bool> connectCore();
    QCoro::Task<void> initCore();
    QCoro::Task<void> initStatus();
    QCoro::Task<void> reapplySystemProxyIfNeeded();
    std::vector<UpdateTask> runTasks();
    void clearTrafficState();

    GlobalState &m_globalState;
    QPointer<QObject> m_rootContext;
    bool m_hadRootContext = false;
    // Generation of delay results; results of an earlier one are dropped.
    qint64 m_delayEpoch = 0;
    ImportPickers m_pickers;
    async::TimerHandle m_autoUpdateTimer;
    viewstate::DerivedHandle<viewstate::ConfigViewStates::NeedSetup> m_needSetup;
    viewstate::DerivedHandle<model::UpdateParams> m_updateParams;
    RunFacilities m_run;
};

// The core manager's hold on the client: the run-time containers, the
// global state's restart flag and the controller's recovery steps. It passes
// every change of the core status on to the manager, whoever made it.
class AppCoreManagerHost final : public corelink::CoreManagerHost {
public:
    // `isForeground` tells whether the window is in front; absent means it is.
    explicit AppCoreManagerHost(AppController &controller, std::function<bool()> isForeground = {});
    AppCoreManagerHost(const AppCoreManagerHost &) = delete;
    AppCoreManagerHost &operator=(const AppCoreManagerHost &) = delete;

    // The manager that hears of status changes; none stops that.
    void attach(corelink::CoreManager *manager);

    model::CoreStatus coreStatus() const override;
    void setCoreStatus(model::CoreStatus status) override;
    bool isStart() const override;
    bool takeRestartInProgress() override;
    bool isForeground() const override;
    void showNotice(const QString &text) override;
    void addLog(const model::Log &log) override;
    void setDelay(const model::Delay &delay) override;
    void addRequest(const model::TrackerInfo &request) override;
    void setProvider(const model::ExternalProvider &provider) override;
    void updateGroups() override;
    QCoro::Task<void> cleanupRuntimeAfterCoreDisconnected() override;
    QCoro::Task<void> restartCore(bool restoreStart) override;

private:
    AppController &m_controller;
    std::function<bool()> m_isForeground;
    QPointer<corelink::CoreManager> m_manager;
    state::ScopedSubscription m_statusSubscription;
};

// Text of a caught failure, for logs and notices.
QString errorText(std::exception_ptr error);

template <typename Function>
auto AppController::safeRun(Function function, QString title, bool needLoading, bool silence)
    -> QCoro::Task<std::optional<typename std::invoke_result_t<Function>::value_type>>
{
    using Value = typename std::invoke_result_t<Function>::value_type;
    if (needLoading) {
        silence = true;
        startLoading();
    }
    std::optional<Value> result;
    std::exception_ptr failure;
    try {
        auto task = function();
        result = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportFailure(title, failure, silence);
    }
    // Only the indicator this run started: stopping another run's would hide it while that
    // run still works.
    if (needLoading) {
        stopLoading();
    }
    co_return result;
}

template <typename Function>
QCoro::Task<bool> AppController::safeRunVoid(Function function, QString title, bool needLoading, bool silence)
{
    if (needLoading) {
        silence = true;
        startLoading();
    }
    std::exception_ptr failure;
    try {
        auto task = function();
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportFailure(title, failure, silence);
    }
    // Only the indicator this run started: stopping another run's would hide it while that
    // run still works.
    if (needLoading) {
        stopLoading();
    }
    co_return !failure;
}

} // namespace vantrel::app
