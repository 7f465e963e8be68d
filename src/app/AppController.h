#pragma once

#include "app/GlobalState.h"
#include "async/TimerHandle.h"
#include "model/Profile.h"
#include "platform/CommonPrint.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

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
    // flag is started when `needLoading` and always stopped at the end.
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
    QCoro::Task<void> updateStatus(bool isStart);
    // An error result (false) means the authorisation restarted the core,
    // which applied the profile itself.
    QCoro::Task<bool> requestAdmin(bool enableTun);
    QCoro::Task<void> refreshPanelApiRouteForRuntimeProxy();

    // --- Groups, proxy choice, delays and mode
    // (defined in AppControllerGroups*.cpp)
    QCoro::Task<void> updateGroups();
    QCoro::Task<void> updateProviders();
    void addCheckIpNumDebounce();
    void clearDelay();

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
    QString importTitle() const;

    GlobalState &m_globalState;
    QPointer<QObject> m_rootContext;
    bool m_hadRootContext = false;
    // Generation of delay results; results of an earlier one are dropped.
    qint64 m_delayEpoch = 0;
    ImportPickers m_pickers;
    async::TimerHandle m_autoUpdateTimer;
    viewstate::DerivedHandle<viewstate::ConfigViewStates::NeedSetup> m_needSetup;
    viewstate::DerivedHandle<model::UpdateParams> m_updateParams;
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
    stopLoading();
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
    stopLoading();
    co_return !failure;
}

} // namespace vantrel::app
