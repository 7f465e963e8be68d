#include "app/AppController.h"

#include "app/CoreOwner.h"
#include "async/RunOnWorker.h"
#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "util/MicroDateTime.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace vantrel::app {

namespace {

// The file picker's answer is awaited before the import starts, so that the
// loading indicator appears over the profiles page and not over the picker.
constexpr async::Duration kFileImportDelay {300};
constexpr std::size_t kChangedProfileListSize = 500;

std::optional<model::Profile> findProfile(const model::Config &config, const std::optional<QString> &id)
{
    if (!id) {
        return std::nullopt;
    }
    for (const auto &profile : config.profiles) {
        if (profile.id == *id) {
            return profile;
        }
    }
    return std::nullopt;
}

bool removeFileIfPresent(QString path)
{
    return !QFile::exists(path) || QFile::remove(path);
}

} // namespace

QString AppController::importTitle() const
{
    const auto texts = i18n::appLocalizations();
    return texts.add() + texts.profile();
}

// --- Adding

QCoro::Task<void> AppController::addProfileFormURL(QString url, bool preventNavigation)
{
    const async::CancellationToken alive = m_lifetime.token();
    if (!preventNavigation && m_pickers.showProfiles) {
        m_pickers.showProfiles();
    }
    auto &files = m_globalState.profileFiles();
    // The start-up clean-up leaves the new file alone until the profile's record holds it.
    const auto hold = m_globalState.coreOwner().holdImport();
    // Calls with temporary arguments are started before they are awaited: g++ 12
    // mis-destroys temporaries that live across a suspension.
    auto importing = safeRun(
        [&]() { return files.update(files.newProfile(std::nullopt, url, m_globalState.config().profiles)); },
        importTitle(), true);
    auto profile = co_await std::move(importing);
    alive.throwIfCancelled();
    if (profile) {
        auto adding = addProfile(std::move(*profile));
        co_await std::move(adding);
        alive.throwIfCancelled();
    }
}

QCoro::Task<void> AppController::addProfileFormFile()
{
    const async::CancellationToken alive = m_lifetime.token();
    if (!m_pickers.pickFile) {
        co_return;
    }
    auto picking = safeRun([this]() { return m_pickers.pickFile(); });
    auto picked = co_await std::move(picking);
    alive.throwIfCancelled();
    if (!picked || !*picked || (*picked)->bytes.isEmpty() || !isMounted()) {
        co_return;
    }
    if (m_pickers.showProfiles) {
        m_pickers.showProfiles();
    }
    const ImportPickers::PickedFile file = **picked;
    auto &files = m_globalState.profileFiles();
    const auto hold = m_globalState.coreOwner().holdImport();
    auto importing = safeRun(
        [&]() -> QCoro::Task<model::Profile> {
            co_await m_globalState.clock().sleep(kFileImportDelay);
            alive.throwIfCancelled();
            auto fresh = files.newProfile(file.name, QString(), m_globalState.config().profiles);
            auto saving = files.saveFile(std::move(fresh), file.bytes);
            co_return co_await std::move(saving);
        },
        importTitle(), true);
    auto profile = co_await std::move(importing);
    alive.throwIfCancelled();
    if (profile) {
        auto adding = addProfile(std::move(*profile));
        co_await std::move(adding);
        alive.throwIfCancelled();
    }
}

QCoro::Task<void> AppController::addProfileFormQrCode()
{
    const async::CancellationToken alive = m_lifetime.token();
    if (!m_pickers.pickQrCodeUrl) {
        co_return;
    }
    auto picking = safeRun([this]() { return m_pickers.pickQrCodeUrl(); });
    auto url = co_await std::move(picking);
    alive.throwIfCancelled();
    if (url && *url && !(*url)->isEmpty()) {
        async::detach(addProfileFormURL(**url));
    }
}

QCoro::Task<void> AppController::addProfile(model::Profile profile)
{
    auto &states = root().configStates();
    const QString id = profile.id;
    states.profilesProvider().setProfile(std::move(profile));
    if (!states.currentProfileIdProvider().value()) {
        states.currentProfileIdProvider().set(id);
    }
    co_return;
}

// --- Updating subscriptions

QCoro::Task<void> AppController::updateProfile(model::Profile profile)
{
    const QPointer<AppController> self(this);
    auto &states = root().configStates();
    const auto &offline = m_globalState.panel().offlineMode;
    if (offline && offline()) {
        if (findProfile(m_globalState.config(), profile.id)) {
            profile.isUpdating = false;
            states.profilesProvider().setProfile(std::move(profile));
        }
        co_return;
    }
    auto updating = m_globalState.profileFiles().update(std::move(profile));
    const model::Profile updated = co_await std::move(updating);
    if (!self) {
        co_return;
    }
    // The profile may have been deleted or edited while it downloaded: only the fields that
    // the download owns are written back, and only into a profile that is still there.
    const std::optional<model::Profile> stored = findProfile(m_globalState.config(), updated.id);
    if (!stored) {
        // Deleted while it downloaded: its deletion took the file, and this write must not leave
        // it behind with no profile to own it.
        auto removing = async::runOnWorker(
            removeFileIfPresent, m_globalState.services().paths().getProfilePath(updated.id));
        co_await std::move(removing);
        co_return;
    }
    model::Profile merged = *stored;
    if (!merged.label) {
        merged.label = updated.label;
    }
    merged.subscriptionInfo = updated.subscriptionInfo;
    merged.lastUpdateDate = updated.lastUpdateDate;
    merged.isUpdating = false;
    states.profilesProvider().setProfile(std::move(merged));
    if (states.currentProfileIdProvider().value() == updated.id) {
        applyProfileDebounce(true);
    }
}

QCoro::Task<void> AppController::updateProfiles()
{
    const async::CancellationToken alive = m_lifetime.token();
    const auto &offline = m_globalState.panel().offlineMode;
    if (offline && offline()) {
        co_return;
    }
    const ManagedPanelBinding binding = co_await loadManagedPanelBinding();
    alive.throwIfCancelled();
    const auto profiles = m_globalState.config().profiles;
    for (const auto &profile : profiles) {
        if (shouldSkipManagedPanelProfile(profile, binding) || profile.url.isEmpty()) {
            continue;
        }
        auto updating = updateProfile(profile);
        co_await std::move(updating);
        alive.throwIfCancelled();
    }
}

QCoro::Task<void> AppController::autoUpdateProfiles()
{
    const async::CancellationToken alive = m_lifetime.token();
    const ManagedPanelBinding binding = co_await loadManagedPanelBinding();
    alive.throwIfCancelled();
    const auto now = util::MicroDateTime::fromLocal(m_globalState.clock().currentDateTime().toLocalTime());
    const auto profiles = m_globalState.config().profiles;
    for (const auto &profile : profiles) {
        if (shouldSkipManagedPanelProfile(profile, binding) || !profile.isDueForUpdate(now)) {
            continue;
        }
        std::exception_ptr failure;
        try {
            auto updating = updateProfile(profile);
            co_await std::move(updating);
            alive.throwIfCancelled();
        } catch (...) {
            alive.throwIfCancelled();
            failure = std::current_exception();
        }
        if (failure) {
            m_globalState.services().print().log(errorText(failure), model::LogLevel::warning);
        }
    }
}

void AppController::scheduleAutoUpdate()
{
    m_autoUpdateTimer = m_globalState.clock().singleShot(kAutoUpdateInterval, this,
        [this] { async::detach(runScheduledAutoUpdate(QPointer<AppController>(this))); });
}

QCoro::Task<void> AppController::runScheduledAutoUpdate(QPointer<AppController> self)
{
    // The next run is armed whatever this one does, so one failure never
    // ends the automatic updates for the rest of the session.
    std::exception_ptr failure;
    try {
        co_await self->autoUpdateProfiles();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        self->m_globalState.services().print().log(errorText(failure), model::LogLevel::warning);
    }
    self->scheduleAutoUpdate();
}

QCoro::Task<ManagedPanelBinding> AppController::loadManagedPanelBinding()
{
    const auto &load = m_globalState.panel().loadBinding;
    if (!load) {
        co_return ManagedPanelBinding {};
    }
    co_return co_await load();
}

bool AppController::shouldSkipManagedPanelProfile(
    const model::Profile &profile, const ManagedPanelBinding &binding) const
{
    const auto &skip = m_globalState.panel().shouldSkipManagedProfile;
    return skip && skip(profile, binding);
}

// --- Applying

QCoro::Task<void> AppController::applyProfile(bool silence)
{
    // Destroying the controller ends the core link and resumes these steps: each
    // stops there instead of running on the destroyed controller.
    const QPointer<AppController> self(this);
    if (silence) {
        co_await applyProfileInner();
    } else {
        auto applying = safeRunVoid([this]() { return applyProfileInner(); }, QString(), true);
        co_await std::move(applying);
    }
    if (!self) {
        co_return;
    }
    async::detach(refreshPanelApiRouteForRuntimeProxy());
    addCheckIpNumDebounce();
}

QCoro::Task<void> AppController::applyProfileInner()
{
    const QPointer<AppController> self(this);
    co_await setupClashConfig();
    if (!self) {
        co_return;
    }
    // While the route holds the core, what it lists is the route's: the groups shown are read
    // from the user's configuration, and no providers are shown.
    co_await updateGroups();
    if (!self) {
        co_return;
    }
    co_await updateProviders();
}

void AppController::applyProfileDebounce(bool silence)
{
    m_globalState.debouncer().call(
        model::FunctionTag::applyProfile, this, [this, silence] { async::detach(applyProfile(silence)); });
}

QCoro::Task<void> AppController::setupClashConfig()
{
    auto applying = safeRunVoid([this]() { return setupClashConfigInner(); }, QString(), true);
    co_await std::move(applying);
}

void AppController::setupClashConfigDebounce()
{
    m_globalState.debouncer().call(
        model::FunctionTag::setupClashConfig, this, [this] { async::detach(setupClashConfig()); });
}

QCoro::Task<void> AppController::setupClashConfigInner()
{
    const QPointer<AppController> self(this);
    const auto currentId = m_globalState.config().currentProfileId;
    if (const auto profile = findProfile(m_globalState.config(), currentId)) {
        auto checking = m_globalState.profileFiles().checkAndUpdate(*profile);
        co_await std::move(checking);
        if (!self) {
            co_return;
        }
    }
    const bool admitted = co_await requestAdmin(m_globalState.config().patchClashConfig.tun.enable);
    if (!self || !admitted) {
        co_return;
    }
    // The owner hands the configuration over once it is what the core should run; while the
    // panel's route holds the core, the next settle on the user's configuration carries it.
    auto applying = m_globalState.coreOwner().applyUser();
    const CoreOwner::Settled settled = co_await std::move(applying);
    if (!self) {
        co_return;
    }
    // One notice per failing pass: a start or another apply that heard it may have told it.
    if (!settled.userError.isEmpty() && settled.claimTelling()) {
        throw std::runtime_error(settled.userError.toStdString());
    }
    if (settled.listenFailed && settled.claimTelling()) {
        throw std::runtime_error(i18n::appLocalizations().portConflictTip().toStdString());
    }
    CoreOwner &owner = m_globalState.coreOwner();
    if (settled.noCore && !owner.closed() && owner.noCoreComing() && settled.claimTelling()) {
        // Kept in the settings: the next core's start-up hands them over.
        throw std::runtime_error("coreNotRunning");
    }
}

QCoro::Task<void> AppController::updateClashConfig()
{
    const QPointer<AppController> self(this);
    auto updating = safeRunVoid([this]() { return updateClashConfigInner(); }, QString(), true);
    co_await std::move(updating);
    if (!self) {
        co_return;
    }
    // A live change may move the user's port, or stop the proxy when the new one is taken: the
    // panel's road follows, as it does after a full apply.
    async::detach(refreshPanelApiRouteForRuntimeProxy());
}

void AppController::updateClashConfigDebounce()
{
    m_globalState.debouncer().call(
        model::FunctionTag::updateClashConfig, this, [this] { async::detach(updateClashConfig()); });
}

QCoro::Task<void> AppController::updateClashConfigInner()
{
    const QPointer<AppController> self(this);
    // A core still being set up takes its settings with the start-up's apply; a live update
    // sent before its initialisation would reach a core that refuses configurations.
    auto settling = m_globalState.waitForCoreSetUp();
    const bool ready = co_await std::move(settling);
    if (!self) {
        co_return;
    }
    if (!ready) {
        // Kept in the settings: the next core's start-up hands them over.
        throw std::runtime_error("coreNotRunning");
    }
    model::UpdateParams params = m_globalState.configViews().updateParamsProvider()->value();
    const bool controllerOpen = params.externalController == model::ExternalControllerStatus::open;
    if (controllerOpen && !m_globalState.coreOwner().controllerKeyed()) {
        // The live update has no key for the controller's secret: opening it that way would
        // leave it open to every local process. The full apply opens it with the secret and
        // carries the other changes too.
        co_await applyProfileInner();
        co_return;
    }
    const bool admitted = co_await requestAdmin(params.tun.enable);
    if (!self || !admitted) {
        co_return;
    }
    // Sent only while the core runs the user's configuration: while the route holds it, the
    // user's ports would move the route's listener. The next hand-over carries them then.
    auto updating = m_globalState.coreOwner().applyLive();
    const CoreOwner::Settled settled = co_await std::move(updating);
    if (!self) {
        co_return;
    }
    if ((!settled.liveError.isEmpty() || !settled.userError.isEmpty()) && settled.claimTelling()) {
        throw std::runtime_error(
            (settled.liveError.isEmpty() ? settled.userError : settled.liveError).toStdString());
    }
    if (settled.listenFailed && settled.claimTelling()) {
        throw std::runtime_error(i18n::appLocalizations().portConflictTip().toStdString());
    }
}

void AppController::checkNeedSetup()
{
    if (!m_globalState.isStart()) {
        return;
    }
    // The same form as the apply records, so that a client without profiles
    // does not apply the empty configuration at every check.
    const auto state
        = m_globalState.getSetupState(m_globalState.config().currentProfileId.value_or(QString()));
    if (state.needSetup(m_globalState.lastSetupState())) {
        setupClashConfigDebounce();
    }
}

void AppController::handleChangeProfile()
{
    clearDelay();
    async::detach(applyProfile(false));
    root().appState().modify([](model::AppState &state) {
        state.logs = std::make_shared<async::FixedList<model::Log>>(kChangedProfileListSize);
        state.requests = std::make_shared<async::FixedList<model::TrackerInfo>>(kChangedProfileListSize);
    });
}

void AppController::followConfigChanges()
{
    auto &views = m_globalState.configViews();
    m_needSetup = views.needSetupProvider();
    m_updateParams = views.updateParamsProvider();
    m_needSetup->listen(this, [this](const auto *, const auto &) { handleChangeProfile(); });
    m_updateParams->listen(this, [this](const auto *, const auto &) { updateClashConfigDebounce(); });
}

// --- Keeping the list

void AppController::setProfile(const model::Profile &profile)
{
    root().configStates().profilesProvider().setProfile(profile);
}

void AppController::setProfiles(const QList<model::Profile> &profiles)
{
    root().configStates().profilesProvider().set(profiles);
}

void AppController::setProfileAndAutoApply(const model::Profile &profile)
{
    auto &states = root().configStates();
    states.profilesProvider().setProfile(profile);
    if (states.currentProfileIdProvider().value() == profile.id) {
        applyProfileDebounce(true);
    }
}

QCoro::Task<void> AppController::deleteProfile(QString id)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto &states = root().configStates();
    states.profilesProvider().deleteProfileById(id);
    async::detach(clearEffect(id));
    const PanelLink &panel = m_globalState.panel();
    if (panel.loadBinding && panel.clearBoundProfileId) {
        const ManagedPanelBinding binding = co_await panel.loadBinding();
        alive.throwIfCancelled();
        if (binding.boundProfileId == id) {
            co_await panel.clearBoundProfileId();
            alive.throwIfCancelled();
        }
    }
    if (states.currentProfileIdProvider().value() != id) {
        co_return;
    }
    const auto &remaining = m_globalState.config().profiles;
    if (!remaining.isEmpty()) {
        states.currentProfileIdProvider().set(remaining.first().id);
    } else {
        states.currentProfileIdProvider().set(std::nullopt);
        async::detach(updateStatus(false));
    }
}

QCoro::Task<void> AppController::clearEffect(QString profileId)
{
    const async::CancellationToken alive = m_lifetime.token();
    const auto &paths = m_globalState.services().paths();
    // Ids come from the configuration; one that is no file name is refused
    // here before any path is touched.
    const QString profilePath = paths.getProfilePath(profileId);
    const QString providersDir = paths.getProvidersDirPath(profileId);
    auto removing = async::runOnWorker(removeFileIfPresent, profilePath);
    const bool removed = co_await std::move(removing);
    alive.throwIfCancelled();
    if (!removed) {
        m_globalState.services().print().log(
            QStringLiteral("Profile file not removed: ") + profilePath, model::LogLevel::warning);
    }
    // The core owns the provider files it downloaded: it deletes them, through its owner.
    auto deleting = m_globalState.coreOwner().deleteCoreFile(providersDir);
    const QString refusal = co_await std::move(deleting);
    alive.throwIfCancelled();
    if (!refusal.isEmpty() && QFileInfo::exists(providersDir)) {
        m_globalState.services().print().log(
            QStringLiteral("Providers not removed: ") + providersDir + QStringLiteral(": ") + refusal,
            model::LogLevel::warning);
    }
}

} // namespace vantrel::app
