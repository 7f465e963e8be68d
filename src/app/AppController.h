#pragma once

#include "app/GlobalState.h"
#include "async/Lifetime.h"
#include "async/TimerHandle.h"
#include "corelink/CoreManager.h"
#include "model/CommonRecords.h"
#include "model/Profile.h"
#include "platform/CommonPrint.h"
#include "platform/http/UpdateFeed.h"
#include "util/OrderedMap.h"
#include "viewstate/GroupDelayTest.h"
#include "viewstate/ProxyDelayTest.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace vantrel::platform::system {
class HelperService;
class SystemProxyController;
} // namespace vantrel::platform::system

namespace vantrel::platform::http {
class Request;
} // namespace vantrel::platform::http

namespace vantrel::panel {
struct ConfigState;
struct UserState;
} // namespace vantrel::panel

namespace vantrel::runtime {
struct LandingProxyStore;
} // namespace vantrel::runtime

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

// ---- Exit, preferences, update check, logs and window actions

// What the update prompt shows.
struct UpdatePrompt {
    QString tagName;
    QString body;
    // The user asked for the check (the about page); an automatic prompt may
    // turn automatic checks off.
    bool isUser = false;
    // Cannot be closed by a click outside and shows again after each download.
    bool isForced = false;
    bool hasDownloadUrl = false;
    QString unavailableText;
    QString unavailableAction;
    bool isTv = false;
};

// The window, dialogs, browser and peers that the exit, the update check,
// the log export and the window actions reach. Each may be absent: the
// facility does not exist here or the interface has not provided it yet.
struct ShellFacilities {
    // Hides the window before the exit; absent when there is no window.
    std::function<QCoro::Task<void>()> hideWindow;
    std::function<bool()> isWindowVisible;
    // Hides the window to the tray; the client and the proxy keep running.
    std::function<QCoro::Task<void>()> back;
    // Ends the process; called once.
    std::function<void()> exitProcess;
    // The update dialog: true for "Go to download", false, or none when it
    // was dismissed (the secondary button or a click outside).
    std::function<QCoro::Task<std::optional<bool>>(UpdatePrompt)> showUpdateDialog;
    // Opens the address in the browser; false or a throw when it could not.
    std::function<bool(const QString &url)> openUrl;
    // The save dialog: the path chosen for the suggested file name, none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)> chooseSavePath;
    platform::http::Request *request = nullptr;
    // The update address of the panel's current app configuration.
    std::function<std::optional<QString>()> updateUrl;
    // The signed-in account's secrets and the panel's addresses, masked in exported logs.
    std::function<QStringList()> redactValues;
    std::function<bool()> accountExpired;
    // Rebuilds the tray from the tray state; `force` recreates its icon.
    std::function<void(bool force, bool isExpired)> updateTray;
    std::function<model::Brightness()> platformBrightness;
};

// The one object behind every user action and most automatic ones: it reads
// and writes the state containers, drives the core and asks the global state
// for notices and runs. One instance is in use at a time.
class AppController final : public QObject, public viewstate::GroupDelayController {
public:
    // `rootContext` tells whether the interface is still there; nothing
    // shown through it outlives it.
    explicit AppController(GlobalState &globalState, QObject *rootContext = nullptr);
    Q_DISABLE_COPY_MOVE(AppController)
    ~AppController() override;

    GlobalState &globalState() { return m_globalState; }
    state::StateRoot &root() { return m_globalState.root(); }
    bool isMounted() const { return m_rootContext != nullptr || !m_hadRootContext; }
    qint64 delayEpoch() const override { return m_delayEpoch; }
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
    // A core when none is connected, through the core's owner (joining a start under way).
    QCoro::Task<void> tryStartCore();
    // The core's owner restarts the core; the proxy runs on the new one again when the user still
    // wants it running.
    QCoro::Task<void> restartCore();
    QCoro::Task<void> cleanupRuntimeAfterCoreDisconnected();
    void updateTun();
    void updateSystemProxy();
    QCoro::Task<void> updateTraffic();
    void updateRunTime();
    // An error result (false) means the authorisation restarted the core,
    // which applied the profile itself.
    QCoro::Task<bool> requestAdmin(bool enableTun);
    // TUN stays off while the core runs with the user's rights alone: the user is told once.
    void refuseTunWithoutHelper();
    QCoro::Task<void> refreshPanelApiRouteForRuntimeProxy();
    // "socks5://127.0.0.1:<port>" of the mixed port, else of the SOCKS port.
    std::optional<QString> getRuntimeProxyUrl() const;

    // --- Groups, proxy choice, delays and mode
    // (defined in AppControllerGroups*.cpp)
    QCoro::Task<void> updateGroups();
    void updateGroupsDebounce();
    // Asks the core for its providers when it runs the current profile; otherwise none are shown,
    // as none the core knows are that profile's.
    QCoro::Task<void> updateProviders();
    void setProvider(const model::ExternalProvider &provider);
    // The owner's count of the user's configurations while the core runs the current profile,
    // else 0: what a request about the shown providers must still see when its answer comes.
    std::uint64_t providersEpoch() const;
    // An empty proxy name clears the choice of a group that chooses itself. The choice belongs to
    // `profileId`, by default the profile whose groups are shown: it reaches the core only while
    // the core runs that profile.
    QCoro::Task<void> changeProxy(
        QString groupName, QString proxyName, std::optional<QString> profileId = std::nullopt);
    void changeProxyDebounce(QString groupName, QString proxyName);
    void changeMode(model::Mode mode);
    void updateMode();
    void updateCurrentGroupName(const QString &groupName);
    std::optional<QString> getCurrentGroupName() const;
    QList<model::Group> getCurrentGroups() const;
    void updateCurrentSelectedMap(const QString &groupName, const QString &proxyName);
    void updateCurrentUnfoldSet(const util::OrderedSet<QString> &unfoldSet);
    void setDelay(const model::Delay &delay, std::optional<qint64> epoch = std::nullopt) override;
    void setDelays(const std::vector<model::Delay> &delays, qint64 epoch) override;
    void clearDelay();
    void addSortNum() override;
    QString getRealTestUrl(const std::optional<QString> &url) const override;
    viewstate::GroupList coreGroups() const override;
    model::TextMap currentSelectedMap() const override;
    model::ProxiesSortType proxiesSortType() const override;
    // The delay tests of one card and of a whole group, both over the core
    // link and under this controller's delay generation.
    viewstate::ProxyDelayTester &proxyDelayTester();
    viewstate::GroupDelayTest &groupDelayTest();
    std::optional<QString> getSelectedProxyName(const QString &groupName) const;
    int getProxiesColumns() const;
    void addCheckIpNumDebounce();
    QCoro::Task<void> updateLocalIp();
    void handleConnectivityChanged();

    // ---- Exit, preferences, update check, logs and window actions
    // (defined in AppControllerExit.cpp)
    void setShellFacilities(ShellFacilities facilities) { m_shell = std::move(facilities); }
    // Ends the client in order and then the process, at most once; whatever
    // hangs, the process ends about 2 s after the window was hidden.
    QCoro::Task<void> handleExit();
    QCoro::Task<void> handleBackOrExit();
    QCoro::Task<void> savePreferences();
    void savePreferencesDebounce();
    QCoro::Task<void> handleClear();
    QCoro::Task<void> autoCheckUpdate();
    // Completes when the prompt ends. A check that failed is said to have
    // failed when the user asked for it.
    QCoro::Task<void> checkUpdateResultHandle(platform::http::UpdateCheck check, bool isUser = false);
    // True when a path was chosen and the file written; false when cancelled.
    QCoro::Task<bool> exportLogs();
    void addLog(const model::Log &log);
    void updateTray(bool force = false);
    void updateAutoLaunch();
    void updateBrightness();
    void updateViewSize(QSizeF size);
    // Hides the window when it is visible, shows it otherwise; nothing without a window.
    void updateVisible();
    // Whether the window is visible, with the answer logged; none without a window.
    std::optional<bool> isWindowVisible() const;
    void updateOrAddHotKeyAction(const model::HotKeyAction &action);
    void toPage(model::PageLabel page);
    void toProfiles();
    // "Dorvik_<local date>.log".
    QString logFileName() const;

    // ---- The about page's update check and diagnostic export
    // (defined in AppControllerTools.cpp)
    // The user's own check, whatever the automatic-check setting says; one
    // that could not be made (no update address included) says it failed.
    QCoro::Task<void> checkUpdate();
    // The diagnostic archive, every secret masked, saved where the user
    // chooses. True once written; false when cancelled, and when building or
    // writing failed (that failure has been shown).
    QCoro::Task<bool> exportDiagnosticLogs();

private:
    // ---- Exit, preferences, update check, logs and window actions
    QCoro::Task<void> flushDiagnosticLog();
    bool wasUpdatePromptedRecently() const;
    QCoro::Task<bool> openUpdateDownloadUrl(QString url);
    void endProcess();
    ShellFacilities m_shell;
    async::TimerHandle m_exitWatchdog;
    bool m_exiting = false;
    bool m_processEnded = false;

    // Logs and shows a failure of a guarded run.
    void reportFailure(const QString &title, std::exception_ptr error, bool silence);
    void startLoading();
    void stopLoading();

    // Profiles and configuration apply
    QCoro::Task<ManagedPanelBinding> loadManagedPanelBinding();
    bool shouldSkipManagedPanelProfile(
        const model::Profile &profile, const ManagedPanelBinding &binding) const;
    QCoro::Task<void> applyProfileInner();
    // The groups of the user's current configuration, read from it (none without a profile) while
    // the core runs no configuration of the user's: the route's, none, or none it took.
    QCoro::Task<void> groupsOfTheCurrentProfile(std::uint64_t load);
    // The core runs the user's configuration of the current profile (or of none, when none is).
    bool coreRunsTheCurrentProfile() const;
    void clearProvidersShown();
    QCoro::Task<void> setupClashConfigInner();
    QCoro::Task<void> updateClashConfigInner();
    static QCoro::Task<void> runScheduledAutoUpdate(QPointer<AppController> self);
    QString importTitle() const;

    // Run state, core connection
    QCoro::Task<void> handlePreference();
    // Gives the core's owner the client's steps around the core's life.
    void ownCoreLife();
    QCoro::Task<void> initStatus();
    QCoro::Task<void> reapplySystemProxyIfNeeded();
    std::vector<UpdateTask> runTasks();
    // The proxy began or ended running as the core's owner sees it: the periodic samples follow.
    void followRunning(bool running);
    void clearTrafficState();

    // Groups, proxy choice and delays
    // One pending choice per group, so that choices in two groups within the
    // debounce both reach the core; each with the profile it was made in.
    struct PendingChoice {
        QString group;
        QString proxy;
        QString profileId;
    };
    std::vector<PendingChoice> m_pendingProxyChoices;
    // Counts the loads of the groups shown: only the latest one shows what it read.
    std::uint64_t m_groupsLoad = 0;
    // The profile whose groups are shown, once a load showed them. Right after a switch the
    // previous profile's cards are still there for a moment: a choice made on them would be
    // stored in the new profile under groups it does not have.
    std::optional<QString> m_groupsProfile;
    bool groupsShownAreCurrent() const;
    QString profileOfGroupsShown() const;
    std::unique_ptr<viewstate::CoreDelayClient> m_delayClient;
    std::unique_ptr<viewstate::ProxyDelayTester> m_proxyDelayTester;
    std::unique_ptr<viewstate::GroupDelayTest> m_groupDelayTest;
    viewstate::CoreDelayClient &delayClient();
    void logDelayWarning(const QString &text) const;

    GlobalState &m_globalState;
    QPointer<QObject> m_rootContext;
    bool m_hadRootContext = false;
    // Generation of delay results; results of an earlier one are dropped.
    qint64 m_delayEpoch = 0;
    ImportPickers m_pickers;
    async::TimerHandle m_autoUpdateTimer;
    viewstate::DerivedHandle<viewstate::ConfigViewStates::NeedSetup> m_needSetup;
    viewstate::DerivedHandle<model::UpdateParams> m_updateParams;
    // The helper service refused the core TUN was switched on for; until TUN is switched off,
    // applies run without it rather than restart the core into the same refusal.
    bool m_tunRefusedByHelper = false;
    RunFacilities m_run;
    // Last: it ends first, so work that ends after the controller went leaves it alone.
    async::Lifetime m_lifetime;
};

// The core manager's hold on the client: the run-time containers and the
// recovery steps, which go through the core's owner; the owner's word of a
// lost core reaches the manager through it. It passes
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
    bool isForeground() const override;
    void showNotice(const QString &text) override;
    void addLog(const model::Log &log) override;
    void setDelay(const model::Delay &delay) override;
    void addRequest(const model::TrackerInfo &request) override;
    void setProvider(const model::ExternalProvider &provider) override;
    void updateGroups() override;
    QCoro::Task<void> cleanupRuntimeAfterCoreDisconnected() override;
    QCoro::Task<bool> stopLostCore(corelink::CoreController &controller) override;
    QCoro::Task<void> restartCore(bool restoreStart) override;

private:
    AppController &m_controller;
    std::function<bool()> m_isForeground;
    QPointer<corelink::CoreManager> m_manager;
    state::ScopedSubscription m_statusSubscription;
};

// Text of a caught failure, for logs and notices.
QString errorText(std::exception_ptr error);

// What an exported log masks, trimmed, empty ones left out, repeats kept, in
// this order: the account's session credential, token and subscription URL;
// the panel's active API address, the primary hosts of the current and the
// cached configuration, the API hosts of both and the discovery domains of
// the current one; then every profile's subscription URL and each landing
// proxy's user name and password.
QStringList collectRedactValues(const panel::UserState &user, const panel::ConfigState &config,
    const QList<model::Profile> &profiles, const runtime::LandingProxyStore &landing);

template <typename Function>
auto AppController::safeRun(Function function, QString title, bool needLoading, bool silence)
    -> QCoro::Task<std::optional<typename std::invoke_result_t<Function>::value_type>>
{
    using Value = typename std::invoke_result_t<Function>::value_type;
    // Destroying the controller ends the core link, which resumes the run; it then
    // touches nothing of the controller.
    const QPointer<AppController> self(this);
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
    if (!self) {
        co_return std::nullopt;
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
    const QPointer<AppController> self(this);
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
    if (!self) {
        co_return false;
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
