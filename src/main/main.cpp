#include "app/AppServices.h"
#include "app/ClientGraph.h"
#include "app/StartupTimeline.h"
#include "async/Clock.h"
#include "async/UncaughtError.h"
#include "platform/desktop/PlatformDesktop.h"
#include "platform/desktop/SingleInstanceLock.h"
#include "ui/shell/Application.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageTable.h"

#ifndef Q_OS_WIN
#include "platform/desktop/TerminationSignals.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QOperatingSystemVersion>
#include <QThread>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTask>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using vantrel::app::ClientGraph;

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

// The configuration first, then the window over it; the controller's start-up once it has painted.
QCoro::Task<void> startClient(ClientGraph &graph, vantrel::ui::shell::PageTable &pages,
    std::unique_ptr<vantrel::ui::shell::Application> &shellHolder,
    ClientGraph::FatalPresenter &fatalPresenter, vantrel::platform::SingleInstanceLock &instanceLock,
    vantrel::app::StartupTimeline &timeline, QString screenshotPath)
{
    try {
        auto loading = graph.load(systemMajorVersion());
        co_await loading;
    } catch (...) {
        std::fprintf(stderr, "VantrelClient: the configuration could not be loaded: %s\n",
            qUtf8Printable(vantrel::app::errorText(std::current_exception())));
        QCoreApplication::exit(1);
        co_return;
    }
    timeline.mark(QStringLiteral("graph ready"));
    shellHolder = std::make_unique<vantrel::ui::shell::Application>(
        vantrel::ui::shell::ShellContext {graph.globalState(), graph.controller(), graph.clock(),
            graph.layoutViews(), graph.systemColours(), graph.panelConfig(), graph.user(),
            graph.shellFacilities(), graph.runFacilities(), fatalPresenter, &graph.windowEvents(),
            &graph.autoLaunch(), {}, [&graph] { return graph.initController(); }, nullptr, &graph,
            &graph.panelStorage()},
        pages);
    auto *shell = shellHolder.get();
    QObject::connect(
        &instanceLock, &vantrel::platform::SingleInstanceLock::activationRequested, shell, [shell] {
            auto &window = shell->window();
            window.showNormal();
            window.raise();
            window.activateWindow();
        });
    QObject::connect(shell, &vantrel::ui::shell::Application::firstFrame, shell,
        [&graph, shell, &fatalPresenter, &timeline, screenshotPath] {
            timeline.mark(QStringLiteral("first frame"));
            graph.setFatalPresenter(fatalPresenter);
            shell->afterFirstFrame();
            if (!screenshotPath.isEmpty()) {
                saveScreenshotWhenStarted(graph, shell->window(), screenshotPath);
            }
        });
    shell->show();
}

} // namespace

int main(int argc, char *argv[])
{
    vantrel::app::StartupTimeline timeline(qEnvironmentVariableIntValue("VANTREL_STARTUP_TIMING") == 1);
    // The support chat's web engine is loaded later, into a running application; it can share
    // the window's GL contexts only when this is set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VantrelClient"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG of the main window once the client has started, and exit."),
        QStringLiteral("path"));
    parser.addOption(screenshot);
    parser.process(app);

    const vantrel::platform::AppPath paths;
    try {
        // Makes the data folder, so that its failure is told apart from a running client.
        paths.lockFilePath();
    } catch (const vantrel::platform::PathError &error) {
        std::fprintf(stderr, "VantrelClient: the data folder cannot be used: %s\n", error.what());
        return 1;
    }
    vantrel::platform::SingleInstanceLock instanceLock(paths);
    if (!instanceLock.acquire()) {
        // The running client brings its window forward; this one is done.
        if (instanceLock.handOver()) {
            return 0;
        }
        std::fprintf(stderr, "VantrelClient: the lock %s could not be taken and no running client answered\n",
            qUtf8Printable(paths.lockFilePath()));
        return 1;
    }
    const auto registry = vantrel::platform::makePlatformRegistry(paths);
    vantrel::platform::Protocol protocol(*registry, vantrel::platform::runningExecutablePath());
    vantrel::platform::unregisterLegacySchemes(protocol);

    vantrel::app::AppServices services(vantrel::async::systemClock(), paths);
    vantrel::ui::shell::PageTable pages;
    ClientGraph graph({.services = services,
        .corePath = vantrel::platform::AppPath::corePath(),
        .pageItem = pages.factory(),
        .exitProcess = [](int code) {
            // Before the event loop runs there is nothing to end in order.
            if (QThread::currentThread()->loopLevel() > 0) {
                QCoreApplication::exit(code);
            } else {
                std::exit(code);
            }
        }});
#ifndef Q_OS_WIN
    vantrel::platform::TerminationSignals termination(graph.windowEvents());
#endif
    // Declared after the graph, so the window goes before what it shows.
    ClientGraph::FatalPresenter fatalPresenter;
    std::unique_ptr<vantrel::ui::shell::Application> shell;
    vantrel::async::detach(startClient(graph, pages, shell, fatalPresenter, instanceLock, timeline,
        parser.isSet(screenshot) ? parser.value(screenshot) : QString()));
    return QApplication::exec();
}
