#include "app/GlobalState.h"

#include "app/CoreOwner.h"

#include "async/RunOnWorker.h"
#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "i18n/LocaleId.h"
#include "i18n/Localization.h"
#include "model/ReadError.h"
#include "util/Utils.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>

#include <exception>
#include <utility>

namespace vantrel::app {

namespace {

constexpr async::Duration kUpdateTaskInterval {1000};
// The core checks a configuration through a temporary file of its own.
class CoreConfigValidator final : public platform::ConfigValidator {
public:
    CoreConfigValidator(corelink::CoreController &core, CoreOwner &owner)
        : m_core(core)
        , m_owner(owner)
    {
    }
    QCoro::Task<QString> validateConfigFormBytes(QByteArray bytes) override
    {
        // A profile synced right after a sign-in at start reaches a core still being set up.
        auto waiting = m_owner.waitForCoreSetUp();
        const bool ready = co_await waiting;
        if (!ready) {
            throw corelink::CoreLinkError("coreNotRunningCannotCheck");
        }
        auto checking = m_core.validateConfigFormBytes(std::move(bytes));
        co_return co_await checking;
    }

private:
    corelink::CoreController &m_core;
    CoreOwner &m_owner;
};

// The landing-proxy service shares the protector that the services own.
std::shared_ptr<protect::DataProtector> borrowed(protect::DataProtector &protector)
{
    return std::shared_ptr<protect::DataProtector>(std::shared_ptr<void>(), &protector);
}

i18n::LocaleId localeIdOf(const util::LocaleSpec &locale)
{
    i18n::LocaleId id {locale.languageCode, std::nullopt, std::nullopt};
    if (!locale.scriptCode.isEmpty()) {
        id.script = locale.scriptCode;
    }
    if (!locale.countryCode.isEmpty()) {
        id.country = locale.countryCode;
    }
    return id;
}

QString exceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

GlobalState::GlobalState(GlobalStateOptions options)
    : m_services(options.services)
    , m_helper(options.helper)
    , m_panel(std::move(options.panel))
    , m_geoAssetsDir(std::move(options.geoAssetsDir))
    , m_coreSha256(std::move(options.coreSha256))
    , m_root(std::make_unique<state::StateRoot>(m_services.clock()))
    , m_configViews(std::make_unique<viewstate::ConfigViewStates>(*m_root))
    , m_debouncer(m_services.clock())
    , m_throttler(m_services.clock())
    , m_coreEvents([this](const QString &text) { m_services.print().log(text, model::LogLevel::warning); })
    , m_updateTaskScheduler(m_services.clock(), kUpdateTaskInterval, [this](std::exception_ptr error) {
        m_services.print().log(
            QStringLiteral("Update task failed: ") + exceptionText(error), model::LogLevel::warning);
    })
{
    auto fatal = options.fatal ? std::move(options.fatal) : corelink::exitOnFatal(m_services.print());
    m_coreService = std::make_unique<corelink::CoreService>(corelink::CoreServiceOptions {
        m_services.clock(), m_services.print(), m_helper, m_coreEvents, std::move(options.corePath), fatal});
    m_coreController = std::make_unique<corelink::CoreController>(corelink::CoreControllerOptions {
        *m_coreService, m_services.paths(), std::move(options.sorter), m_geoAssetsDir, fatal});
    m_coreOwner = std::make_unique<CoreOwner>(*this);
    m_validator = std::make_unique<CoreConfigValidator>(*m_coreController, *m_coreOwner);
    m_profileFiles = std::make_unique<platform::ProfileFiles>(
        m_services.paths().profilesPath(), options.downloader, *m_validator);
    m_landingProxies = std::make_unique<runtime::LandingProxyService>(
        QDir(m_services.paths().homeDirPath()).filePath(QStringLiteral("landing_proxies.json")),
        borrowed(m_services.protector()));
}

GlobalState::~GlobalState()
{
    // Ending the core link resumes every request still waiting on it, and those waiters go on
    // into the core controller, the profile files, the update tasks and the state. The link
    // therefore ends first, while all of them live; the controller that refers to it follows.
    // The owner closes before: a step it had under way stops instead of asking the core again.
    m_coreOwner->close();
    m_coreService.reset();
    m_coreController.reset();
}

void GlobalState::setAppController(AppController *controller)
{
    m_appController = controller;
    if (controller) {
        m_appControllerReady = true;
    }
}

bool GlobalState::isStart() const
{
    return m_startTime && *m_startTime <= m_services.clock().currentDateTime();
}

QString GlobalState::ua() const
{
    const auto &globalUa = config().patchClashConfig.globalUa;
    const QString trimmed = globalUa ? globalUa->trimmed() : QString();
    return trimmed.isEmpty() ? QString::fromLatin1(runtime::kDefaultUserAgent) : trimmed;
}

void GlobalState::showNotifier(const QString &text) const
{
    if (text.isEmpty()) {
        return;
    }
    if (m_notifier) {
        // A failure that reached here by its message name is read in the user's language.
        m_notifier(i18n::Localization::instance().failureText(text));
    } else {
        m_services.print().log(text, model::LogLevel::info);
    }
}

void GlobalState::showMessage(const QString &title, const QString &message) const
{
    if (m_messageHost) {
        m_messageHost(title, i18n::Localization::instance().failureText(message));
    } else {
        showNotifier(message);
    }
}

QString GlobalState::runtimeConfigPath() const
{
    return m_services.paths().configFilePath();
}

QString GlobalState::openControllerSecret()
{
    const model::SecretText &kept = config().controllerSecret;
    if (!kept.clear.isEmpty()) {
        return kept.clear;
    }
    return protect::unprotectText(m_services.protector(), kept.stored).value_or(QString());
}

QString GlobalState::controllerSecret()
{
    if (config().patchClashConfig.externalController != model::ExternalControllerStatus::open) {
        return {};
    }
    return openControllerSecret();
}

QString GlobalState::ensureControllerSecret()
{
    const QString opened = openControllerSecret();
    const model::SecretText &kept = config().controllerSecret;
    if (!opened.isEmpty() && protect::isProtectedText(m_services.protector(), kept.stored)) {
        return opened;
    }
    // No key yet, one that another account sealed, or a clear one written by
    // hand: a clear one is sealed now, anything else replaced.
    const QString secret = opened.isEmpty() ? runtime::generateControllerSecret() : opened;
    model::SecretText sealed {secret, protect::protectText(m_services.protector(), secret)};
    m_root->config().modify([&](model::Config &config) { config.controllerSecret = std::move(sealed); });
    return secret;
}

QCoro::Task<void> GlobalState::saveNewControllerSecret(model::SecretText before)
{
    if (config().controllerSecret == before) {
        co_return;
    }
    // A new key is stored at once rather than at exit, so that a crash does
    // not hand the next run a different key than the one in use.
    auto saving = m_services.preferences().saveConfig(config());
    co_await std::move(saving);
}

// --- Start-up

QCoro::Task<void> GlobalState::initApp(qint64 version)
{
    const async::CancellationToken alive = m_lifetime.token();
    m_isPre = false;
    m_root->appState().replace(model::AppState::initial(model::Brightness::light, version));
    co_await init();
    alive.throwIfCancelled();
    if (canShakeStore()) {
        // Start-up never waits for the clean-up: it runs once the core is set up.
        m_coreOwner->cleanUpStore();
    }
}

QCoro::Task<void> GlobalState::init()
{
    const async::CancellationToken alive = m_lifetime.token();
    m_startupLoad = co_await m_services.preferences().loadConfig();
    alive.throwIfCancelled();
    if (m_startupLoad.corrupt) {
        m_services.print().log(QStringLiteral("Stored configuration unreadable, kept at \"")
                + m_startupLoad.backupPath + QStringLiteral("\": ") + m_startupLoad.error,
            model::LogLevel::warning);
    }
    m_root->config().replace(m_startupLoad.config);
    // Calls with temporary arguments are started before they are awaited: g++ 12
    // mis-destroys temporaries that live across a suspension.
    auto migrating = migrateOldData(m_startupLoad.config);
    co_await std::move(migrating);
    alive.throwIfCancelled();

    const auto chosen = util::Utils::getLocaleForString(config().appSetting.locale);
    // Without a setting, the system's display language.
    i18n::AppLocalizations::load(chosen ? localeIdOf(*chosen) : i18n::LocaleId::systemDisplay());
}

QCoro::Task<void> GlobalState::migrateOldData(model::Config config)
{
    const async::CancellationToken alive = m_lifetime.token();
    std::optional<model::ClashConfig> legacy;
    try {
        legacy = co_await m_services.preferences().getClashConfig();
        alive.throwIfCancelled();
    } catch (const std::exception &error) {
        alive.throwIfCancelled();
        // An unreadable legacy entry is left where it is; the client runs on
        // its current settings.
        m_services.print().log(
            QStringLiteral("Legacy core settings unreadable: ") + QString::fromStdString(error.what()),
            model::LogLevel::warning);
        co_return;
    }
    if (!legacy) {
        co_return;
    }
    config.patchClashConfig = *legacy;
    // The store runs its writes in order: the removal lands before the save.
    auto clear = m_services.preferences().clearClashConfig();
    auto save = m_services.preferences().saveConfig(config);
    m_root->config().replace(std::move(config));
    co_await std::move(clear);
    alive.throwIfCancelled();
    co_await std::move(save);
}

QCoro::Task<QString> GlobalState::runService(qint64 version)
{
    const async::CancellationToken alive = m_lifetime.token();
    m_isService = true;
    co_await init();
    alive.throwIfCancelled();
    // The owner's own steps: however they end, nothing is left waiting for a core that is not
    // coming.
    auto bringing = m_coreOwner->startCore();
    const QString startError = co_await std::move(bringing);
    alive.throwIfCancelled();
    if (!startError.isEmpty()) {
        throw std::runtime_error(startError.toStdString());
    }
    auto settingUp = m_coreOwner->setUpCore(version);
    const bool initialised = co_await std::move(settingUp);
    alive.throwIfCancelled();
    if (!initialised) {
        throw std::runtime_error("coreNotInitialised");
    }
    // TUN stays off: the service has no one to ask for it.
    auto starting = m_coreOwner->wantRunning(true);
    const CoreOwner::Settled started = co_await starting;
    alive.throwIfCancelled();
    if (!started.userError.isEmpty() || !started.liveError.isEmpty()) {
        co_return started.userError.isEmpty() ? started.liveError : started.userError;
    }
    if (started.listenFailed) {
        co_return i18n::appLocalizations().portConflictTip();
    }
    co_return started.noCore ? QStringLiteral("coreNotRunning") : QString();
}

// --- Setup

viewstate::SetupState GlobalState::getSetupState(const std::optional<QString> &profileId) const
{
    return viewstate::getSetupState(config(), profileId);
}

QCoro::Task<model::SetupParams> GlobalState::getSetupParams()
{
    co_return setupParams();
}

model::SetupParams GlobalState::setupParams()
{
    model::SetupParams params;
    const auto &current = config().currentProfileId;
    for (const auto &profile : config().profiles) {
        if (current && profile.id == *current) {
            params.selectedMap = profile.selectedMap;
        }
    }
    m_landingProxies->loadStore();
    if (m_landingProxies->getActiveItem()) {
        const QString global = params.selectedMap.value(QStringLiteral("GLOBAL")).trimmed();
        if (!global.isEmpty() && !runtime::isBuiltinTarget(global) && !runtime::isWrappedProxyName(global)
            && !runtime::isTargetProxyName(global)) {
            params.selectedMap.insertOrAssign(QStringLiteral("GLOBAL"), runtime::targetProxyName(global));
        }
    }
    params.testUrl = config().appSetting.testUrl;
    return params;
}

runtime::RuntimeInputs GlobalState::runtimeInputs(
    const model::ClashConfig &settings, const viewstate::SetupState &setupState, const SetupExtras &extras)
{
    runtime::RuntimeInputs inputs;
    inputs.settings = settings;
    inputs.routeMode = config().networkProps.routeMode;
    inputs.appendSystemDns = config().networkProps.appendSystemDns;
    inputs.overrideDns = config().overrideDns;
    if (setupState.overwriteType == model::OverwriteType::script) {
        inputs.script = setupState.scriptContent.value_or(QString());
    } else {
        inputs.addedRules = setupState.addedRules;
    }
    inputs.apiHosts = extras.apiHosts;
    inputs.campusHosts = extras.campusHosts;
    inputs.forceApiProxy = extras.forceApiProxy;
    m_landingProxies->loadStore();
    if (const auto active = m_landingProxies->getActiveItem()) {
        inputs.landingItem = active->toJson();
    }
    inputs.profilesDir = m_services.paths().profilesPath();
    inputs.profileId = setupState.profileId.value_or(QString());
    if (settings.externalController == model::ExternalControllerStatus::open) {
        inputs.controllerSecret = ensureControllerSecret();
    }
    return inputs;
}

QCoro::Task<QString> GlobalState::setupConfig(model::ClashConfig settings, viewstate::SetupState setupState,
    SetupExtras extras, std::function<bool()> forTheSameCore)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto waiting = waitForCoreSetUp();
    const bool ready = co_await std::move(waiting);
    alive.throwIfCancelled();
    if (!ready) {
        co_return QStringLiteral("coreNotRunning");
    }
    const model::SecretText keptSecret = config().controllerSecret;
    auto inputs = runtimeInputs(settings, setupState, extras);
    auto keeping = saveNewControllerSecret(keptSecret);
    co_await std::move(keeping);
    alive.throwIfCancelled();
    auto making = runtime::makeRealConfig(*m_coreController, std::move(inputs));
    model::Json built = co_await std::move(making);
    alive.throwIfCancelled();
    auto params = co_await getSetupParams();
    alive.throwIfCancelled();
    // The file was built from the core that the caller checked; a core that came after it gets
    // nothing of this hand-over, and the file keeps what the core was last handed.
    if (forTheSameCore && !forTheSameCore()) {
        co_return QStringLiteral("coreWent");
    }
    auto writing = runtime::writeRuntimeConfig(runtimeConfigPath(), std::move(built));
    co_await std::move(writing);
    alive.throwIfCancelled();
    if (forTheSameCore && !forTheSameCore()) {
        co_return QStringLiteral("coreWent");
    }
    auto applying = m_coreController->setupConfig(std::move(params));
    co_return co_await std::move(applying);
}

QCoro::Task<bool> GlobalState::waitForCoreSetUp()
{
    return m_coreOwner->waitForCoreSetUp();
}

QCoro::Task<model::Json> GlobalState::getConfigMap(QString profileId)
{
    const async::CancellationToken alive = m_lifetime.token();
    try {
        auto waiting = waitForCoreSetUp();
        const bool ready = co_await std::move(waiting);
        alive.throwIfCancelled();
        if (!ready) {
            throw corelink::CoreLinkError("coreNotRunning");
        }
        const model::SecretText keptSecret = config().controllerSecret;
        auto inputs = runtimeInputs(config().patchClashConfig, getSetupState(profileId), SetupExtras {});
        auto keeping = saveNewControllerSecret(keptSecret);
        co_await std::move(keeping);
        alive.throwIfCancelled();
        auto making = runtime::makeRealConfig(*m_coreController, std::move(inputs));
        co_return co_await std::move(making);
    } catch (const std::exception &error) {
        alive.throwIfCancelled();
        showNotifier(QString::fromStdString(error.what()));
    }
    co_return model::Json::object();
}

// --- Run

void GlobalState::startUpdateTasks(std::optional<std::vector<UpdateTask>> tasks)
{
    if (tasks) {
        m_updateTasks = std::move(*tasks);
    }
    // The first pass is not awaited; its failures reach the error handler.
    async::detach(m_updateTaskScheduler.start(m_updateTasks));
}

void GlobalState::stopUpdateTasks()
{
    m_updateTaskScheduler.stop();
}

bool GlobalState::updateTasksRunning() const
{
    return m_updateTaskScheduler.isRunning();
}

} // namespace vantrel::app
