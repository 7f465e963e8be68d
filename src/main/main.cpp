#include "app/AppServices.h"
#include "app/ClientGraph.h"
#include "app/StartupTimeline.h"
#include "async/Clock.h"
#include "async/UncaughtError.h"
#include "main/MainWindow.h"
#include "platform/desktop/PlatformDesktop.h"
#include "platform/desktop/SingleInstanceLock.h"
#include "platform/desktop/WindowPlacement.h"

#ifndef Q_OS_WIN
#include "platform/desktop/TerminationSignals.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QOperatingSystemVersion>
#include <QThread>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTask>

#include <cstdio>
#include <cstdlib>

namespace {

using vantrel::app::ClientGraph;

constexpr int kScreenshotWaitMs = 10000;

// Calls `then` once, just after the widget's first frame has been painted.
class FirstFrame final : public QObject {
public:
    FirstFrame(QWidget &widget, std::function<void()> then)
        : QObject(&widget)
        , m_then(std::move(then))
    {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_then) {
            watched->removeEventFilter(this);
            // Queued: the frame is on screen once this paint event is done.
            QTimer::singleShot(0, this, std::exchange(m_then, {}));
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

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

// The configuration first, then the window; the controller's start-up once it has painted.
QCoro::Task<void> startClient(ClientGraph &graph, vantrel::app::MainWindow &window,
    vantrel::app::StartupTimeline &timeline, QString screenshotPath)
{
    try {
        co_await graph.load(systemMajorVersion());
    } catch (...) {
        std::fprintf(stderr, "VantrelClient: the configuration could not be loaded: %s\n",
            qUtf8Printable(vantrel::app::errorText(std::current_exception())));
        QCoreApplication::exit(1);
        co_return;
    }
    timeline.mark(QStringLiteral("graph ready"));
    new FirstFrame(window, [&graph, &window, &timeline, screenshotPath] {
        timeline.mark(QStringLiteral("first frame"));
        graph.setFatalPresenter([&window](QString why) -> QCoro::Task<void> {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Dorvik"), why, QMessageBox::Ok, &window);
            box.open();
            co_await qCoro(&box, &QDialog::finished);
        });
        vantrel::async::detach(graph.initController());
        if (!screenshotPath.isEmpty()) {
            saveScreenshotWhenStarted(graph, window, screenshotPath);
        }
    });
    window.show();
}

} // namespace

int main(int argc, char *argv[])
{
    vantrel::app::StartupTimeline timeline(qEnvironmentVariableIntValue("VANTREL_STARTUP_TIMING") == 1);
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
    ClientGraph graph({.services = services,
        .corePath = vantrel::platform::AppPath::corePath(),
        .exitProcess = [](int code) {
            // Before the event loop runs there is nothing to end in order.
            if (QThread::currentThread()->loopLevel() > 0) {
                QCoreApplication::exit(code);
            } else {
                std::exit(code);
            }
        }});
    vantrel::app::MainWindow window;
    // The stored geometry arrives with the window's own placement; until then the window opens
    // as for a fresh configuration.
    const auto placement = vantrel::platform::placeOnScreens({});
    window.setMinimumSize(vantrel::platform::kMinimumWindowSize);
    window.resize(placement.size);
    window.move(placement.topLeft);
    QObject::connect(
        &instanceLock, &vantrel::platform::SingleInstanceLock::activationRequested, &window, [&window] {
            window.showNormal();
            window.raise();
            window.activateWindow();
        });
#ifndef Q_OS_WIN
    vantrel::platform::TerminationSignals termination(graph.windowEvents());
#endif
    vantrel::async::detach(startClient(
        graph, window, timeline, parser.isSet(screenshot) ? parser.value(screenshot) : QString()));
    return QApplication::exec();
}
