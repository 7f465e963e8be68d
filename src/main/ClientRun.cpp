#include "ClientRun.h"

#include "app/AppServices.h"
#include "async/Clock.h"
#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "i18n/CatalogueRegistry.h"
#include "i18n/LocaleId.h"
#include "i18n/Localization.h"
#include "i18n/MessageLookup.h"
#include "platform/desktop/PlatformDesktop.h"
#include "platform/desktop/SingleInstanceLock.h"
#include "ui/shell/Application.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageTable.h"

#ifdef Q_OS_WIN
#include "platform/desktop/windows/WindowsSessionEnd.h"

#include <QMessageBox>

#include <exception>
#else
#include "platform/desktop/TerminationSignals.h"
#endif

#include <QCoreApplication>
#include <QOperatingSystemVersion>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <cstdlib>

namespace vantrel::client {

namespace {

using app::ClientGraph;

constexpr int kScreenshotWaitMs = 10000;

// Development aid for headless runs: once the client has started (or 10 s have passed), save
// the window and end the client in order.
void saveScreenshotWhenStarted(ClientGraph &graph, QWidget &window, const QString &path)
{
    auto save = [&graph, &window, path] {
        const bool saved = window.grab().save(path, "PNG");
        graph.requestExit(saved ? 0 : 1);
    };
    auto &init = graph.root().runTimeStates().initProvider();
    if (init.value()) {
        QTimer::singleShot(0, &window, save);
        return;
    }
    init.listen(&window, [save](const bool *, const bool &ready) {
        if (ready) {
            save();
        }
    });
    QTimer::singleShot(kScreenshotWaitMs, &window, save);
}

qint64 systemMajorVersion()
{
#ifdef Q_OS_WIN
    return QOperatingSystemVersion::current().majorVersion();
#else
    return 0;
#endif
}

// A client that cannot start says why on standard error; on Windows, where it is a program of the
// GUI subsystem whose standard error nobody sees, in a message box as well, in the user's language.
// `why` is a message name, alone or before ": " and a detail.
void tellStartFailure(const QString &why)
{
    std::fprintf(stderr, "VantrelClient: %s\n", qUtf8Printable(startFailureText(why, false)));
#ifdef Q_OS_WIN
    QMessageBox::critical(nullptr, QStringLiteral("VantrelClient"), startFailureText(why, true));
#endif
}

void exitTheProcess(int code)
{
    // Before the event loop runs there is nothing to end in order.
    if (QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(code);
    } else {
        std::exit(code);
    }
}

} // namespace

QString startFailureText(const QString &why, bool forTheUser, const i18n::LocaleId &system)
{
    auto &localization = i18n::Localization::instance();
    if (!forTheUser) {
        // Standard error is read by whoever runs the client by hand, and in reports: English.
        const i18n::MessageLookup *english = i18n::findExact(QStringLiteral("en"));
        const qsizetype colon = why.indexOf(QStringLiteral(": "));
        const std::optional<QString> text
            = english ? english->text(colon < 0 ? why : why.left(colon), {}) : std::nullopt;
        return text ? *text + (colon < 0 ? QString() : why.mid(colon)) : why;
    }
    // A start that fails before the settings are read has no language chosen yet: the system's.
    if (!localization.hasLookup()) {
        i18n::AppLocalizations::load(system);
    }
    return localization.failureText(why);
}

// Members in the order they must be made; they go in reverse, so the window goes before what it
// shows and the graph before the services it runs on.
struct ClientRun::Parts {
    explicit Parts(ClientRunOptions given)
        : options(std::move(given))
        , timeline(this->options.timeline != nullptr ? *this->options.timeline : untimed)
        , instanceLock(paths)
    {
    }

    ClientRunOptions options;
    app::StartupTimeline untimed {false};
    app::StartupTimeline &timeline;
    const platform::AppPath paths;
    platform::SingleInstanceLock instanceLock;
    std::unique_ptr<platform::Registry> registry;
    std::unique_ptr<platform::Protocol> protocol;
    std::unique_ptr<app::AppServices> services;
    ui::shell::PageTable pages;
    std::unique_ptr<ClientGraph> graph;
#ifdef Q_OS_WIN
    std::unique_ptr<platform::WindowsSessionEnd> termination;
#else
    std::unique_ptr<platform::TerminationSignals> termination;
#endif
    ClientGraph::FatalPresenter fatalPresenter;
    std::unique_ptr<ui::shell::Application> shell;
    std::function<void(int)> exitProcess;
};

ClientRun::ClientRun(ClientRunOptions options)
    : m_parts(std::make_unique<Parts>(std::move(options)))
{
}

ClientRun::~ClientRun() = default;

std::optional<int> ClientRun::claim()
{
    Parts &parts = *m_parts;
    try {
        // Makes the data folder, so that its failure is told apart from a running client.
        parts.paths.lockFilePath();
    } catch (const platform::PathError &error) {
        tellStartFailure(QStringLiteral("startDataFolderUnusable: ") + QString::fromUtf8(error.what()));
        return 1;
    }
    if (!parts.instanceLock.acquire()) {
        // The running client brings its window forward; this one is done.
        if (parts.instanceLock.handOver()) {
            return 0;
        }
        tellStartFailure(QStringLiteral("startLockNotTaken: ") + parts.paths.lockFilePath());
        return 1;
    }
    parts.registry = platform::makePlatformRegistry(parts.paths);
    parts.protocol = std::make_unique<platform::Protocol>(*parts.registry, platform::runningExecutablePath());
    platform::unregisterLegacySchemes(*parts.protocol);

    parts.services = std::make_unique<app::AppServices>(async::systemClock(), parts.paths);
    parts.exitProcess = parts.options.exitProcess ? parts.options.exitProcess : exitTheProcess;
#ifdef Q_OS_WIN
    // The end of the session holds its message until the exit reaches this last step.
    parts.exitProcess = [&parts, end = parts.exitProcess](int code) {
        if (parts.termination) {
            parts.termination->exitFinished();
        }
        end(code);
    };
#endif
    parts.graph = std::make_unique<ClientGraph>(app::ClientGraphOptions {.services = *parts.services,
        .corePath = platform::AppPath::corePath(),
        .pageItem = parts.pages.factory(),
        .configSources = parts.options.configSources,
        .exitProcess = parts.exitProcess});
    try {
#ifdef Q_OS_WIN
        parts.termination = std::make_unique<platform::WindowsSessionEnd>(parts.graph->windowEvents());
#else
        parts.termination = std::make_unique<platform::TerminationSignals>(parts.graph->windowEvents());
#endif
    } catch (const std::exception &error) {
        // Everything else works without it; only the end of the session then ends the client
        // unordered.
        parts.services->print().log(
            QStringLiteral("The end of the session cannot be watched, the client runs without it: ")
                + QString::fromUtf8(error.what()),
            model::LogLevel::warning);
    }
    return std::nullopt;
}

namespace {

// The configuration first, then the window over it; the controller's start-up once it has painted.
QCoro::Task<void> startClient(ClientRun::Parts &parts)
{
    ClientGraph &graph = *parts.graph;
    try {
        auto loading = graph.load(systemMajorVersion());
        co_await loading;
    } catch (...) {
        tellStartFailure(QStringLiteral("startConfigNotLoaded: ") + app::errorText(std::current_exception()));
        parts.exitProcess(1);
        co_return;
    }
    parts.timeline.mark(QStringLiteral("graph ready"));
    parts.shell = std::make_unique<ui::shell::Application>(
        ui::shell::ShellContext {graph.globalState(), graph.controller(), graph.clock(), graph.layoutViews(),
            graph.systemColours(), graph.panelConfig(), graph.user(), graph.shellFacilities(),
            graph.runFacilities(), parts.fatalPresenter, &graph.windowEvents(), &graph.autoLaunch(), {},
            [&graph] { return graph.initController(); }, nullptr, &graph, &graph.panelStorage()},
        parts.pages);
    auto *shell = parts.shell.get();
    shell->followSecondStarts(parts.instanceLock);
    QObject::connect(shell, &ui::shell::Application::firstFrame, shell, [&parts, shell] {
        parts.timeline.mark(QStringLiteral("first frame"));
        parts.graph->setFatalPresenter(parts.fatalPresenter);
        shell->afterFirstFrame();
        if (!parts.options.screenshotPath.isEmpty()) {
            saveScreenshotWhenStarted(*parts.graph, shell->window(), parts.options.screenshotPath);
        }
    });
    // For the start-up figures: when the proxy first runs with the window over it.
    graph.root().runTimeStates().runTimeProvider().listen(shell, [&parts](const auto *, const auto &runTime) {
        if (runTime) {
            parts.timeline.mark(QStringLiteral("proxy running"));
        }
    });
    shell->show();
}

} // namespace

void ClientRun::start()
{
    async::detach(startClient(*m_parts));
}

app::ClientGraph &ClientRun::graph()
{
    return *m_parts->graph;
}

ui::shell::Application *ClientRun::shell()
{
    return m_parts->shell.get();
}

} // namespace vantrel::client
