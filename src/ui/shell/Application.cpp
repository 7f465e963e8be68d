#include "ui/shell/Application.h"

#include "app/ClientGraph.h"
#include "app/DetectionState.h"
#include "async/UncaughtError.h"
#include "i18n/LocaleId.h"
#include "i18n/LocalizationScope.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/state/UserNotifier.h"
#include "platform/desktop/ConnectivityMonitor.h"
#include "platform/desktop/GlobalHotKeys.h"
#include "platform/desktop/ProcessMemory.h"
#include "platform/desktop/SingleInstanceLock.h"
#include "platform/http/Request.h"
#include "platform/look/PlatformLook.h"
#include "ui/kit/Edits.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Render.h"
#include "ui/kit/ThemeFromSettings.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/page/LeaveQuestion.h"
#include "ui/kit/painted/UpdateDialog.h"
#include "ui/panel/auth/V2boardStartupPage.h"
#include "ui/settings/AboutView.h"
#include "ui/settings/AdvancedConfigView.h"
#include "ui/settings/ApplicationSettingView.h"
#include "ui/settings/ConfigView.h"
#include "ui/settings/DeveloperView.h"
#include "ui/settings/HotKeyView.h"
#include "ui/settings/ThemeView.h"
#include "ui/shell/AppEnvManager.h"
#include "ui/shell/AppStateManager.h"
#include "ui/shell/ConnectivityManager.h"
#include "ui/shell/ExitGate.h"
#include "ui/shell/FileDialogs.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/HotKeyManager.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageArea.h"
#include "ui/shell/PageTable.h"
#include "ui/shell/Picker.h"
#include "ui/shell/StatusManager.h"
#include "ui/shell/ThemeManager.h"
#include "ui/shell/UnaskedParts.h"
#include "ui/shell/WindowHeader.h"
#include "ui/shell/WindowManager.h"
#include "ui/shell/tray/TrayManager.h"
#include "ui/tools/OpenToolsSettings.h"
#include "ui/tools/WindowsOperations.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace vantrel::ui::shell {

namespace {

// The window as it looked under the old theme, fading out over the new one.
class ThemeFade final : public QWidget {
public:
    ThemeFade(QPixmap before, QWidget *parent)
        : QWidget(parent)
        , m_before(std::move(before))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_before);
    }

private:
    QPixmap m_before;
    double m_opacity = 1;
};

// The display languages as the localisation scope takes them.
QList<i18n::LocaleId> displayLocales(const QStringList &languages)
{
    QList<i18n::LocaleId> locales;
    for (const QString &language : languages) {
        locales.append(i18n::LocaleId::fromText(language));
    }
    return locales;
}

model::Brightness brightnessOf(const platform::SystemLook &look)
{
    return look.dark ? model::Brightness::dark : model::Brightness::light;
}

// The script editor's imports: the client's HTTP helper and the system
// file picker, for as long as the shell is there.
editor::EditorImports editorImportsOf(QPointer<Application> shell, platform::http::Request *request)
{
    editor::EditorImports imports;
    if (request != nullptr) {
        imports.fetchText = [request](QString url) { return request->getTextResponseForUrl(std::move(url)); };
    }
    imports.pickFile = [shell]() -> QCoro::Task<std::optional<app::ImportPickers::PickedFile>> {
        if (shell == nullptr) {
            co_return std::nullopt;
        }
        auto picking = shell->picker().pickImportFile();
        co_return co_await std::move(picking);
    };
    return imports;
}

} // namespace

QStringList Application::fontFallbacks()
{
    return {QStringLiteral("PingFang SC"), QStringLiteral("Heiti SC"), QStringLiteral("Microsoft YaHei UI"),
        QStringLiteral("Microsoft YaHei"), QStringLiteral("Source Han Sans SC"),
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"), QStringLiteral("sans-serif")};
}

Application::Application(ShellContext context, PageTable &pages)
    : m_context(std::move(context))
    , m_pages(pages)
{
    auto &root = m_context.globalState.root();
    auto &facilities = m_context.shellFacilities;
    m_detection = std::make_unique<app::DetectionState>(
        m_context.clock,
        [&state = m_context.globalState]() -> const model::AppState & { return state.appState(); },
        [&facilities](async::CancellationSource cancel) -> QCoro::Task<model::Result<model::IpInfo>> {
            if (facilities.request == nullptr) {
                co_return model::Result<model::IpInfo>::error(QStringLiteral("no HTTP client"));
            }
            auto checking = facilities.request->checkIp(std::move(cancel));
            co_return co_await std::move(checking);
        });
    m_context.detectionState = m_detection.get();
    m_pages.attach(&m_context);
    m_look = m_context.look;
    if (m_look == nullptr && m_context.graph != nullptr) {
        m_look = &m_context.graph->look();
    }
    if (m_look == nullptr) {
        m_ownLook = std::make_unique<platform::StandInLookSource>();
        m_look = m_ownLook.get();
    }
    kit::loadKitFonts();
    // What the user types or chooses is asked about on every road that would take it away, unless
    // the one list says it need not be.
    kit::watchTypedText();
    kit::installEditsQuestion();
    kit::setUnaskedParts(unaskedParts());
    // Every kit font starts from the application font, so the fallbacks
    // reach all text.
    QFont base = QApplication::font();
    QStringList families = fontFallbacks();
    families.prepend(base.family());
    base.setFamilies(families);
    QApplication::setFont(base);

    // One scroll behaviour for every list and dialog, in place before the first window.
    (new kit::BaseScrollBehaviorInstallation)->setParent(this);
    m_window = new MainWindow(root.configStates().windowSettingProvider().value());
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_theme = new kit::ThemeScope(m_window, currentTheme());
    m_theme->setReducedMotion(m_look->look().reducedMotion);
    connect(m_theme, &kit::ThemeScope::themeChanged, m_window, qOverload<>(&QWidget::update));
    m_localization = new i18n::LocalizationScope(m_window, displayLocales(m_look->look().displayLanguages));
    followLocale(root.configStates().appSettingProvider().value().locale);
    connect(m_look, &platform::PlatformLookSource::changed, this, &Application::followLook);
    m_render = new kit::Render(m_context.globalState.throttler(), m_window,
        [this](const QString &line) { m_context.globalState.services().print().log(line); });

    if (!m_context.openToolsSettings) {
        // The tools page reaches the settings pages through the builders handed to it here.
        std::shared_ptr<tools::WindowsOperations> windows
            = tools::systemWindowsOperations(m_context.globalState.services().print());
        m_context.openToolsSettings = [this, windows](QWidget *caller) {
            app::AppController &controller = m_context.controller;
            async::detach(tools::openToolsSettings(caller,
                tools::ToolsContext {controller, m_context.clock, m_context.layout, windows.get(),
                    [&controller] { return new settings::ApplicationSettingView(controller); },
                    [&controller] { return new settings::DeveloperView(controller); },
                    [&controller] { return new settings::AboutView(controller); },
                    [&controller] { return new settings::ConfigView(controller); },
                    [this, &controller] {
                        return new settings::AdvancedConfigView(
                            controller, editorImportsOf(this, m_context.shellFacilities.request));
                    },
                    [this, &controller] { return new settings::ThemeView(controller, m_context.clock); },
                    [&controller] { return new settings::HotKeyView(controller); }}));
        };
    }

    // The chain from the outside in: the pre-release banner, the notices,
    // the view size, the title bar around the root navigator, whose first page
    // signs in to the panel and then holds the home page.
    PageTable::SignInParts signIn = m_pages.signInParts(m_window);
    m_startup = new ui::panel::V2boardStartupPage(
        ui::panel::AuthScreenContext {m_context.panelConfig, m_context.user, m_context.controller, root,
            m_context.clock, m_context.panelStorage, signIn.imageCache, nullptr,
            std::move(signIn.openOnlineSupport), false},
        [this]() -> QWidget * {
            m_home = new HomePage(m_context);
            stir();
            return m_home;
        });
    m_navigator = new kit::Navigator(m_startup);
    m_navigator->setObjectName(QStringLiteral("rootNavigator"));
    m_header = new WindowHeader(
        *m_window, [this] { async::detach(backOrExitAskedByUser(m_context.controller, m_window)); });
    auto *headerContainer = new WindowHeaderContainer(m_header, m_navigator);
    auto *themeManager = new ThemeManager(m_context.controller, headerContainer);
    m_status = new StatusManager(m_context.clock, m_context.globalState, themeManager);
    auto *env = new AppEnvManager(m_status);
    env->setPre(m_context.globalState.isPre());
    m_envBanner = env;
    m_window->setContent(env);
    m_windowManager = new WindowManager(
        *m_window, m_context.controller, *m_render, m_context.windowEvents, m_context.autoLaunch);
    buildManagers();

    m_context.globalState.setMessageHost([this](const QString &title, const QString &message) {
        // Nobody waits for the answer: what fails or is done is told, never asked.
        kit::MessageOptions options {message, title, {}, {}, true};
        options.informs = true;
        async::detach(kit::showMessage(m_navigator, std::move(options)));
    });
    m_context.fatalPresenter = [this](QString message) { return presentFatal(std::move(message)); };
    fillFacilities();

    root.configStates().themeSettingProvider().listen(
        this, [this](const model::ThemeProps *, const model::ThemeProps &) { applyTheme(true); });
    root.configStates().appSettingProvider().listen(
        this, [this](const model::AppSettingProps *previous, const model::AppSettingProps &now) {
            if (previous == nullptr || previous->locale != now.locale) {
                followLocale(now.locale);
            }
        });
    m_context.panelConfig.listen(m_window,
        [this](const vantrel::panel::ConfigState *, const vantrel::panel::ConfigState &) { followTitle(); });
    m_window->setWindowTitle(kDefaultTitle);
    followTitle();
    m_window->installEventFilter(this);
    root.runTimeStates().currentPageLabelProvider().listen(
        this, [this](const model::PageLabel *, const model::PageLabel &) { stir(); });
}

Application::~Application()
{
    m_context.globalState.setMessageHost({});
    m_context.fatalPresenter = {};
    m_pages.attach(nullptr);
    // The window's parts listen to state that outlives them; they go first.
    delete m_window;
}

HomePage &Application::homePage() const
{
    return *m_home;
}

bool Application::hasHomePage() const
{
    return m_home != nullptr;
}

kit::Theme Application::currentTheme() const
{
    const auto &settings = m_context.globalState.root().configStates().themeSettingProvider().value();
    const platform::SystemLook &system = m_look->look();
    return kit::themeFromSettings(
        settings, m_context.systemColours, kit::PlatformLook {system.dark, system.textScale});
}

void Application::followLook()
{
    const platform::SystemLook &look = m_look->look();
    m_theme->setReducedMotion(look.reducedMotion);
    m_localization->setSystemLocales(displayLocales(look.displayLanguages));
    m_context.controller.updateBrightness();
    applyTheme(true);
}

void Application::applyTheme(bool animated)
{
    const kit::Theme next = currentTheme();
    if (next == m_theme->theme()) {
        return;
    }
    if (!animated || !m_window->isVisible()
        || kit::motion::motionDuration(m_window, kit::motion::Duration(kThemeFadeMs)).count() == 0) {
        m_theme->setTheme(next);
        return;
    }
    auto *fade = new ThemeFade(m_window->grab(), m_window);
    fade->setGeometry(m_window->rect());
    fade->show();
    fade->raise();
    m_theme->setTheme(next);
    kit::motion::animate(
        fade, kit::motion::Duration(kThemeFadeMs), kit::motion::standard(), [fade](double t) {
            fade->setOpacity(1 - t);
            if (t >= 1) {
                fade->deleteLater();
            }
        });
}

void Application::followLocale(const std::optional<QString> &locale)
{
    m_localization->setRequestedLocale(locale && !locale->isEmpty()
            ? std::optional<i18n::LocaleId>(i18n::LocaleId::fromText(*locale))
            : std::nullopt);
}

void Application::followTitle()
{
    const vantrel::panel::SharedAppConfig config = m_context.panelConfig.state().currentOrCached();
    if (config != nullptr && !config->authentication.isEmpty()
        && config->authentication != m_window->windowTitle()) {
        m_window->setWindowTitle(config->authentication);
    }
}

void Application::buildManagers()
{
    app::AppController &controller = m_context.controller;
    m_trayManager = new TrayManager(
        controller, m_context.layout.groups(), *m_render, [this] { showWindow(true); }, std::nullopt, this);
    m_trayManager->setWindow(m_window);
    m_hotKeys = platform::makePlatformHotKeys();
    m_hotKeyManager = new HotKeyManager(controller, m_hotKeys.get(), *m_window);
    m_appStateManager = new AppStateManager(controller, *m_render, *m_detection, m_context.layout, *m_window);
    m_connectivityMonitor = new platform::ConnectivityMonitor(m_context.clock, true, this);
    m_connectivityManager = new ConnectivityManager(
        *m_connectivityMonitor, ConnectivityManager::controllerCallback(controller), m_window);

    m_fileDialogs = std::make_unique<SystemFileDialogs>(m_window);
    m_picker = std::make_unique<Picker>(
        m_context.globalState.services().paths().downloadDirPath(), *m_fileDialogs);
}

void Application::showWindow(bool visible)
{
    // A window in the tray draws nothing: its animations and live timers stop with it.
    if (!visible) {
        m_render->pause();
        m_window->hide();
        return;
    }
    m_render->resume();
    if (m_window->isMinimized()) {
        m_window->showNormal();
    } else {
        m_window->show();
    }
    m_window->raise();
    m_window->activateWindow();
}

void Application::followSecondStarts(platform::SingleInstanceLock &lock)
{
    connect(&lock, &platform::SingleInstanceLock::activationRequested, this, [this] { showWindow(true); });
}

void Application::fillFacilities()
{
    QPointer<MainWindow> window = m_window;
    QPointer<Application> self = this;
    auto hide = [self]() -> QCoro::Task<void> {
        if (self != nullptr) {
            self->showWindow(false);
        }
        co_return;
    };
    app::ShellFacilities &shell = m_context.shellFacilities;
    shell.hideWindow = hide;
    shell.back = hide;
    shell.isWindowVisible = [window] { return window != nullptr && window->isVisible(); };
    // The controller may ask once more after the source is gone, while the process ends.
    shell.platformBrightness = [look = QPointer<platform::PlatformLookSource>(m_look)] {
        return brightnessOf(look != nullptr ? look->look() : platform::SystemLook {});
    };
    if (!shell.exitProcess) {
        shell.exitProcess = [] { QCoreApplication::exit(0); };
    }
    app::RunFacilities &run = m_context.runFacilities;
    run.showWindow = [self](bool visible) {
        if (self != nullptr) {
            self->showWindow(visible);
        }
    };
    m_trayManager->fill(shell, run);
    shell.chooseSavePath = [self](QString name) -> QCoro::Task<std::optional<QString>> {
        if (self == nullptr) {
            co_return std::nullopt;
        }
        auto choosing = self->m_picker->chooseSavePath(std::move(name));
        co_return co_await std::move(choosing);
    };
    app::ImportPickers pickers;
    pickers.pickFile = [self]() -> QCoro::Task<std::optional<app::ImportPickers::PickedFile>> {
        if (self == nullptr) {
            co_return std::nullopt;
        }
        auto picking = self->m_picker->pickImportFile();
        co_return co_await std::move(picking);
    };
    pickers.pickQrCodeUrl = [self]() -> QCoro::Task<std::optional<QString>> {
        if (self == nullptr) {
            co_return std::nullopt;
        }
        auto picking = self->m_picker->pickerConfigQRCode();
        co_return co_await std::move(picking);
    };
    pickers.showProfiles = [self] {
        if (self == nullptr) {
            return;
        }
        // What is open over the window goes through the window's gate, as on every road but
        // back: a route holding unsaved input asks first, with the window brought forward, and
        // while another road waits for the user, what it waits on is shown again instead. When
        // something stays, the import goes on without the switch.
        async::detach([](QPointer<Application> owner) -> QCoro::Task<void> {
            auto leaving = kit::LeaveGate::uncover(owner->m_startup);
            if (!co_await leaving || owner == nullptr) {
                co_return;
            }
            owner->m_context.controller.toProfiles();
        }(self));
    };
    m_context.controller.setImportPickers(std::move(pickers));
    run.confirm = [this](QString title, QString message) -> QCoro::Task<std::optional<bool>> {
        auto asking = kit::showMessage(
            m_navigator, kit::MessageOptions {std::move(message), std::move(title), {}, {}, true});
        std::optional<bool> answer = co_await asking;
        co_return answer;
    };
    shell.showUpdateDialog = [this](app::UpdatePrompt prompt) { return showUpdate(std::move(prompt)); };
    m_context.controller.setShellFacilities(shell);
    m_context.controller.setRunFacilities(run);
}

void Application::show()
{
    auto &root = m_context.globalState.root();
    if (m_painted || !root.configStates().appSettingProvider().value().silentLaunch) {
        m_window->show();
        return;
    }
    // A silent start never maps the window, not even for one frame; the first frame is drawn
    // off screen, so that everything that follows it still runs.
    QTimer::singleShot(0, this, [this] {
        if (!m_painted) {
            m_window->ensurePolished();
            m_window->resize(m_window->size().expandedTo(m_window->minimumSizeHint()));
            (void)m_window->grab();
        }
    });
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    // How the system tells the window of new settings: the look is read again.
    if (watched == m_window
        && (event->type() == QEvent::LocaleChange || event->type() == QEvent::ThemeChange
            || event->type() == QEvent::ApplicationPaletteChange)) {
        m_look->refresh();
    }
    if (watched == m_window && event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        // After this paint has reached the screen.
        QTimer::singleShot(0, this, [this] { emit firstFrame(); });
    }
    if (watched == m_inputWindow) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            stir();
            break;
        default:
            break;
        }
        return false;
    }
    if (watched == m_window && event->type() == QEvent::Show) {
        if (m_inputWindow == nullptr && m_window->windowHandle() != nullptr) {
            m_inputWindow = m_window->windowHandle();
            m_inputWindow->installEventFilter(this);
        }
        stir();
    }
    if (watched == m_window && (event->type() == QEvent::Hide || event->type() == QEvent::Show)) {
        // A window hidden for a moment only (a quick toggle from the tray) keeps everything.
        if (event->type() == QEvent::Hide) {
            m_releaseTimer = m_context.clock.singleShot(releaseDelay, this, [this] { releaseWhileHidden(); });
        } else {
            m_releaseTimer.cancel();
        }
    }
    return QObject::eventFilter(watched, event);
}

void Application::releaseWhileHidden()
{
    // Minimised is not hidden: the taskbar brings it back at once.
    if (m_window->isVisible()) {
        return;
    }
    // The pages and whatever the user opened in them stay, typed input included: only what
    // comes back without the user noticing goes.
    QPixmapCache::clear();
    platform::releaseFreeHeap();
    platform::trimWorkingSet();
}

void Application::stir()
{
    m_stirredAt = m_context.clock.now();
    // A pending look that follows a trim comes later than a rest would.
    const bool followUpPending = m_restTrims > 0;
    m_restTrims = 0;
    if (!m_restTimer.isActive() || followUpPending) {
        m_restTimer = m_context.clock.singleShot(restDelay, this, [this] { restTimerFired(); });
    }
}

void Application::restTimerFired()
{
    // The timer runs from the first stir; a later one moves the moment on.
    const async::Duration since
        = std::chrono::duration_cast<async::Duration>(m_context.clock.now() - m_stirredAt);
    if (since < restDelay) {
        m_restTimer = m_context.clock.singleShot(restDelay - since, this, [this] { restTimerFired(); });
        return;
    }
    // A window in the tray lets go of more, on its own timer; a minimised one is left alone.
    if (!m_window->isVisible() || m_window->isMinimized()) {
        return;
    }
    // At rest the window still draws: the heap's free pages go back, and where the system keeps
    // a working set, what a frame needs comes back as the frame touches it.
    platform::releaseFreeHeap();
    platform::trimWorkingSet();
    if (++m_restTrims == 1) {
        m_restTimer = m_context.clock.singleShot(restFollowUp, this, [this] { restTimerFired(); });
    }
}

void Application::afterFirstFrame()
{
    if (std::exchange(m_started, true)) {
        return;
    }
    static_cast<ui::panel::V2boardStartupPage *>(m_startup)->start();
    async::detach(m_context.initController ? m_context.initController() : m_context.controller.init());
}

QCoro::Task<std::optional<bool>> Application::showUpdate(app::UpdatePrompt prompt)
{
    // An automatic check offers "Don't remind again" where the user's own offers "Cancel".
    kit::UpdateDialogParams params {prompt.tagName, prompt.body, !prompt.isUser, prompt.isForced,
        prompt.hasDownloadUrl, prompt.unavailableText, prompt.unavailableAction};
    auto showing = kit::showUpdateDialog(m_navigator, std::move(params));
    std::optional<bool> answer = co_await showing;
    co_return answer;
}

QCoro::Task<void> Application::presentFatal(QString message)
{
    m_window->show();
    auto showing = kit::showMessage(m_navigator, kit::MessageOptions {std::move(message), {}, {}, {}, false});
    co_await showing;
}

} // namespace vantrel::ui::shell
