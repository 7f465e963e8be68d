#include "app/ClientGraph.h"

#include "app/CoreOwner.h"
#include "app/NoticeLog.h"
#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "i18n/LocaleId.h"
#include "panel/desktop/DesktopUrlOpener.h"
#include "panel/routing/RaceClientFactory.h"
#include "platform/desktop/PlatformDesktop.h"
#include "runtime/ConfigFileLoader.h"
#include "runtime/SecureConfigCodec.h"
#include "util/Utils.h"
#include "viewstate/ProxySelection.h"

#include "CoreDigest.h"

#ifdef Q_OS_WIN
#include "platform/system/windows/WindowsProxyChannel.h"
#include "platform/system/windows/WindowsServiceInstaller.h"
#endif

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QProcessEnvironment>

#include <cstdlib>
#include <utility>

namespace vantrel::app {

namespace {

// The built-in configuration's remote sources, read when the panel first asks for them; a
// configuration that fails its checks gives none.
std::vector<runtime::RemoteConfigSourceEntry> builtInConfigSources(const platform::CommonPrint &print)
{
    try {
        const runtime::ConfigFileLoader loader(
            runtime::SecureConfigCodec::fromBuildSettings(), runtime::ConfigFileLoader::builtInDir());
        return loader.getRemoteConfigSources();
    } catch (const std::exception &error) {
        print.log(QStringLiteral("built-in configuration: ") + QString::fromUtf8(error.what()),
            model::LogLevel::warning);
        return {};
    }
}

std::unique_ptr<platform::system::ProxyChannel> makeProxyChannel(
    platform::Registry &registry, std::vector<std::unique_ptr<platform::system::DesktopProxyTool>> tools)
{
#ifdef Q_OS_WIN
    Q_UNUSED(registry)
    Q_UNUSED(tools)
    return std::make_unique<platform::system::WindowsProxyChannel>();
#else
    return std::make_unique<platform::system::RecordedProxyChannel>(registry, std::move(tools));
#endif
}

// The system's colours as its look gives them: an accent colour, never a palette.
class LookColours final : public colour::SystemColours {
public:
    explicit LookColours(const platform::SystemLook &look)
        : m_look(look)
    {
    }
    std::optional<colour::CorePalette> corePalette() override { return std::nullopt; }
    std::optional<colour::Argb> accentColor() override { return m_look.accentColor; }

private:
    const platform::SystemLook &m_look;
};

} // namespace

ClientGraph::ClientGraph(ClientGraphOptions options)
    : m_services(options.services)
    , m_exitProcess(std::move(options.exitProcess))
    , m_options(std::move(options))
{
    auto &clock = m_services.clock();
    const auto &print = m_services.print();
    m_look = m_options.lookSource ? m_options.lookSource() : platform::makePlatformLookSource();
    // Read once: the themes and their previews keep the accent the client started with.
    LookColours colours(m_look->look());
    m_systemColours = colour::readSystemColours(colours);

    // Every default HTTP client of the process asks this rule from now on.
    m_rule = std::make_unique<platform::http::ProxyRule>([this] { return route(); }, print);
    m_ruleInstallation = std::make_unique<platform::http::ProxyRuleInstallation>(*m_rule);
    m_decryptor = std::make_unique<runtime::SubscribeContentDecryptor>(
        runtime::SubscribeContentDecryptor::fromBuildSettings(clock));
    m_request = std::make_unique<platform::http::Request>(
        clock, print, *m_rule, [this] { return m_state ? m_state->ua() : QString(); },
        [this](const std::optional<QString> &type, const QByteArray &body,
            const std::optional<QString> &marker,
            const QString &url) { return m_decryptor->maybeDecryptResponseData(type, body, marker, url); },
        platform::http::RequestSettings {QStringLiteral(VANTREL_VERSION)});

    // The helper service that starts the core with the rights TUN needs; it must carry the
    // very core this build ships.
    const QString coreSha256
        = QString::fromLatin1(helper::CORE_SHA256.data(), qsizetype(helper::CORE_SHA256.size()));
    platform::system::HelperEndpoint endpoint;
    if (m_options.helperUrl) {
        endpoint.base = *m_options.helperUrl;
    }
    endpoint.expectedDigest = coreSha256;
    endpoint.corePath = m_options.corePath;
    m_helperHttp = platform::http::createRawHttpClient(clock);
    m_helperRequests = std::make_unique<platform::system::HelperRequests>(*m_helperHttp, endpoint);
#ifdef Q_OS_WIN
    m_serviceInstaller = std::make_unique<platform::system::WindowsServiceInstaller>(
        print, *m_helperRequests, platform::AppPath::helperPath());
#else
    m_serviceInstaller = std::make_unique<platform::system::ProcessServiceInstaller>(
        *m_helperRequests, platform::AppPath::helperPath());
#endif
    m_helperService = std::make_unique<platform::system::HelperService>(
        clock, print, *m_helperRequests, *m_serviceInstaller);
    m_helperClient
        = std::make_unique<corelink::HelperClientFor<platform::system::HelperService>>(*m_helperService);

    m_registry = platform::makePlatformRegistry(m_services.paths());
    m_launchEntry = platform::makePlatformLaunchEntry(*m_registry);
    m_autoLaunch = std::make_unique<platform::AutoLaunch>(*m_launchEntry, platform::runningExecutablePath());
    m_proxyChannel = makeProxyChannel(*m_registry,
        m_options.desktopProxyTools
            ? m_options.desktopProxyTools()
            : platform::system::findDesktopProxyTools(QProcessEnvironment::systemEnvironment()));
    m_systemProxy = std::make_unique<platform::system::SystemProxyController>(clock, *m_proxyChannel);

    const QString geoAssetsDir = m_options.geoAssetsDir.isEmpty()
        ? QDir(platform::AppPath::executableDirPath()).filePath(QStringLiteral("assets"))
        : m_options.geoAssetsDir;
    m_state = std::make_unique<GlobalState>(
        GlobalStateOptions {m_services, *m_helperClient, *m_request, m_options.corePath, geoAssetsDir,
            coreSha256, [this](const QString &why) { fatal(why); }, &viewstate::computeSort,
            makePanelLink(
                PanelParts {[this] { return m_panelConfig.get(); }, [this] { return m_storage.get(); }})});
    m_state->setSystemColours(m_systemColours);
    // Until the shell shows notices, they are only logged.
    m_state->setNotifier([&print](const QString &text) { print.log(noticeLogLine(text)); });
    m_controller = std::make_unique<AppController>(*m_state);
    m_state->setAppController(m_controller.get());

    // Each line reaches the diagnostic log once, on its way into the log list.
    m_state->root().runTimeStates().logsProvider().setDiagnosticSink(
        [&log = m_services.diagnosticLog()](const model::Log &entry) { log.append(entry); });
    m_services.print().attach(m_controller.get(),
        [controller = m_controller.get()](const model::Log &entry) { controller->addLog(entry); });

    m_coreHost = std::make_unique<AppCoreManagerHost>(*m_controller,
        [this] { return !m_shellFacilities.isWindowVisible || m_shellFacilities.isWindowVisible(); });
    m_coreManager = std::make_unique<corelink::CoreManager>(corelink::CoreManagerOptions {
        clock, print, m_state->coreEvents(), m_state->coreController(), *m_coreHost, m_state->debouncer()});
    m_coreHost->attach(m_coreManager.get());
    m_follower = std::make_unique<SystemProxyFollower>(
        m_state->configViews().proxyStateProvider(), m_systemProxy.get(), m_proxyChannel.get(), clock, print);

    m_runFacilities.helperService = m_helperService.get();
    m_runFacilities.systemProxy = m_systemProxy.get();
    m_runFacilities.followAutoLaunch = [this](bool wanted) {
        try {
            m_autoLaunch->updateStatus(wanted);
        } catch (const std::exception &error) {
            m_services.print().log(
                QStringLiteral("autoLaunch: ") + QString::fromUtf8(error.what()), model::LogLevel::warning);
        }
    };
    m_runFacilities.handleExit = [this] { return m_controller->handleExit(); };
    m_shellFacilities.request = m_request.get();
    pushFacilities();
    m_windowEvents.addListener(*this);
}

ClientGraph::~ClientGraph()
{
    m_windowEvents.removeListener(*this);
    if (m_coreManager) {
        m_coreManager->dispose();
    }
    // The core link ends while everything that waits on it or on the core's owner still lives
    // (the panel's route and configuration go before the state): they resume now, find the owner
    // closed and the core gone, and stop.
    m_state->coreOwner().close();
    m_state->coreService().endLink();
    m_state->setAppController(nullptr);
}

platform::http::RouteState ClientGraph::route() const
{
    platform::http::RouteState state;
    if (m_state) {
        state.proxyRunning = m_state->coreOwner().userProxyRuns();
        state.mixedPort = int(m_state->config().patchClashConfig.mixedPort);
        state.fallbackActive = m_state->coreOwner().routeRuns();
    }
    return state;
}

QCoro::Task<void> ClientGraph::load(qint64 version)
{
    const async::CancellationToken alive = m_lifetime.token();
    // The start-up follows the load: a route the start-up page asks for before it waits for it.
    m_state->coreOwner().startUpBegins();
    auto loading = m_state->initApp(version);
    co_await loading;
    alive.throwIfCancelled();
    // The system's look as start-up finds it, before any window: its brightness, and without a
    // language setting its first display language, which the process's locale (the regional
    // format) need not name.
    const platform::SystemLook &look = m_look->look();
    m_state->root().runTimeStates().systemBrightnessProvider().set(
        look.dark ? model::Brightness::dark : model::Brightness::light);
    if (!util::Utils::getLocaleForString(m_state->config().appSetting.locale)
        && !look.displayLanguages.isEmpty()) {
        i18n::AppLocalizations::load(i18n::LocaleId::fromText(look.displayLanguages.constFirst()));
    }
    buildPanel();
    followState();
    m_ready = true;
}

void ClientGraph::buildPanel()
{
    auto &clock = m_services.clock();
    const auto &print = m_services.print();
    auto userAgent
        = [this] { return platform::http::resolveAppUserAgent([this] { return m_state->ua(); }).toUtf8(); };
    auto sources = m_options.configSources
        ? m_options.configSources
        : panel::ConfigService::SourceReader([&print] { return builtInConfigSources(print); });
    // The panel's own steps are debug lines: they name hosts, never secrets.
    auto debug = [](const QString &line) { qDebug().noquote() << line; };

    m_storage
        = std::make_unique<panel::StorageService>(m_services.prefsStore(), m_services.protector(), clock);
    m_sourceRacing = std::make_unique<panel::DomainRacingService>(clock, userAgent);
    m_racing = std::make_unique<panel::DomainRacingService>(clock, userAgent,
        m_options.raceClients ? m_options.raceClients : panel::makeRaceClientFactory(clock));
    m_configService = std::make_unique<panel::ConfigService>(
        clock, *m_sourceRacing, std::move(sources), userAgent, debug);
    m_dnsTxt = m_options.dnsResolvers
        ? std::make_unique<panel::DnsTxtService>(clock, *m_options.dnsResolvers, userAgent)
        : std::make_unique<panel::DnsTxtService>(clock, panel::defaultDnsResolvers(), userAgent);
    // The user's proxy runs from its start until its stop; the core's listener is its own then.
    auto runningProxyUrl = [this]() -> std::optional<QString> {
        if (!m_state->coreOwner().userProxyRuns()) {
            return std::nullopt;
        }
        const model::ClashConfig &settings = m_state->config().patchClashConfig;
        return panel::ConfigNotifier::runtimeProxyUrl(
            static_cast<int>(settings.mixedPort), static_cast<int>(settings.socksPort));
    };
    m_fallback = std::make_unique<panel::FallbackProxyService>(m_state->coreOwner());
    m_panelConfig = std::make_unique<panel::ConfigNotifier>(panel::ConfigNotifierServices {
        clock, *m_configService, *m_dnsTxt, *m_racing, *m_storage, *m_fallback, debug, runningProxyUrl});
    m_panelHost = std::make_unique<ControllerPanelHost>(*m_controller, m_services.paths());
    m_user = std::make_unique<panel::UserNotifier>(
        panel::UserNotifierServices {clock, *m_panelConfig, *m_storage, *m_fallback, m_state->root(),
            *m_panelHost, m_support, [userAgent] { return QString::fromUtf8(userAgent()); }, debug});
    m_commerce = std::make_unique<panel::CommerceRepository>(*m_user);
    m_notices = std::make_unique<panel::NoticeNotifier>(*m_user, m_services.prefsStore());
    m_shop = std::make_unique<panel::ShopNotifier>(*m_commerce);

    m_panelUser = std::make_unique<AccountPanelUser>(*m_user);
    m_groupViews = std::make_unique<viewstate::ProxyGroupViewStates>(m_state->configViews(), *m_panelUser);
    auto pageItem = m_options.pageItem
        ? m_options.pageItem
        : viewstate::LayoutViewStates::PageItemFactory([](model::PageLabel label) {
              model::NavigationItem item;
              item.label = label;
              return item;
          });
    m_layoutViews = std::make_unique<viewstate::LayoutViewStates>(
        m_state->configViews(), *m_groupViews, m_systemColours, pageItem);

    m_shellFacilities.updateUrl = [this]() -> std::optional<QString> {
        // The configuration the panel answered in this run: a cached one may name an address
        // the panel no longer serves.
        const auto config = m_panelConfig->state().config;
        if (!config || config->updateUrl.trimmed().isEmpty()) {
            return std::nullopt;
        }
        return config->updateUrl.trimmed();
    };
    m_shellFacilities.openUrl = [](const QString &url) {
        panel::DesktopUrlOpener opener;
        return opener.open(QUrl(url));
    };
    m_shellFacilities.redactValues = [this] {
        return collectRedactValues(m_user->state(), m_panelConfig->state(), m_state->config().profiles,
            m_state->landingProxies().loadStore());
    };
    m_shellFacilities.accountExpired = [this] {
        const panel::UserState &user = m_user->state();
        return user.isLoggedIn && user.isExpired(m_services.clock().currentDateTime());
    };
    pushFacilities();
}

void ClientGraph::followState()
{
    auto &root = m_state->root();
    auto &manager = *m_coreManager;
    // The core streams its log only while the logs page is on. A core that is not connected is
    // not asked: the request would wait for it and fail, and the core is asked once it connects.
    root.configStates().appSettingProvider().listen(
        this,
        [&root, &manager](const model::AppSettingProps *previous, const model::AppSettingProps &next) {
            const bool connected
                = root.runTimeStates().coreStatusProvider().value() == model::CoreStatus::connected;
            if (connected && (!previous || previous->openLogs != next.openLogs)) {
                manager.onOpenLogsChanged(next.openLogs);
            }
        },
        state::Delivery::Immediate);
    // A core started later (the first one, or one brought back after a crash) begins without
    // its log stream; it is asked again once it is connected.
    root.runTimeStates().coreStatusProvider().listen(
        this, [this, &manager](const model::CoreStatus *, const model::CoreStatus &status) {
            if (status == model::CoreStatus::connected && m_state->config().appSetting.openLogs) {
                manager.onOpenLogsChanged(true);
            }
        });
    root.runTimeStates().runTimeProvider().listen(
        this, [this](const std::optional<qint64> *previous, const std::optional<qint64> &next) {
            m_panelConfig->onRuntimeStateChanged(next, previous ? *previous : std::nullopt);
        });
    m_configState = m_state->configViews().configStateProvider();
    m_configState->listen(
        this, [this](const auto *, const auto &) { m_controller->savePreferencesDebounce(); });
    m_needUpdateGroups = m_groupViews->needUpdateGroupsProvider();
    m_needUpdateGroups->listen(
        this, [this](const auto *, const auto &) { m_controller->updateGroupsDebounce(); });
    m_controller->followConfigChanges();
    m_controller->scheduleAutoUpdate();
}

void ClientGraph::pushFacilities()
{
    m_controller->setRunFacilities(m_runFacilities);
    ShellFacilities shell = m_shellFacilities;
    // The graph ends the process, with the code of whatever asked for the exit.
    shell.exitProcess = [this] { endProcess(m_exitCode); };
    shell.request = m_request.get();
    m_controller->setShellFacilities(std::move(shell));
}

QCoro::Task<void> ClientGraph::initController()
{
    pushFacilities();
    auto starting = m_controller->init();
    co_await starting;
}

void ClientGraph::requestExit(int code)
{
    if (m_exitRequested) {
        return;
    }
    m_exitRequested = true;
    m_exitCode = code;
    pushFacilities();
    async::detach(m_controller->handleExit());
}

void ClientGraph::fatal(const QString &why)
{
    m_services.print().log(why, model::LogLevel::error);
    if (!m_fatalPresenter) {
        endProcess(1);
        return;
    }
    async::detach(presentFatal(why));
}

QCoro::Task<void> ClientGraph::presentFatal(QString why)
{
    const QPointer<ClientGraph> self(this);
    auto showing = m_fatalPresenter(std::move(why));
    co_await showing;
    if (self) {
        self->requestExit(1);
    }
}

void ClientGraph::endProcess(int code)
{
    if (m_exitProcess) {
        m_exitProcess(code);
        return;
    }
    std::exit(code);
}

} // namespace vantrel::app
