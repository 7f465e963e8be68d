#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "async/Clock.h"
#include "platform/desktop/PlatformDesktop.h"
#include "platform/desktop/SingleInstanceLock.h"
#include "platform/desktop/WindowExtManager.h"
#include "platform/desktop/WindowPlacement.h"

#ifndef Q_OS_WIN
#include "platform/desktop/TerminationSignals.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

namespace {

// Development aid for headless runs: once the window has painted its first
// frame, save it and quit.
void scheduleScreenshot(QWidget &window, const QString &path)
{
    QTimer::singleShot(300, &window, [&window, path] {
        const bool saved = window.grab().save(path, "PNG");
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

// Until the application controller listens, the system's request to end
// simply ends the event loop.
class QuitOnTerminate final : public vantrel::platform::WindowExtListener {
public:
    void onShouldTerminate() override { QCoreApplication::quit(); }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VantrelClient"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG of the main window and exit."), QStringLiteral("path"));
    parser.addOption(screenshot);
    parser.process(app);

    const vantrel::platform::AppPath paths;
    vantrel::platform::SingleInstanceLock instanceLock(paths);
    if (!instanceLock.acquire()) {
        // The running client brings its window forward; this one is done.
        instanceLock.handOver();
        return 0;
    }
    const auto registry = vantrel::platform::makePlatformRegistry(paths);
    vantrel::platform::Protocol protocol(*registry, vantrel::platform::runningExecutablePath());
    vantrel::platform::unregisterLegacySchemes(protocol);

    vantrel::app::AppServices services(vantrel::async::systemClock(), paths);
    vantrel::app::MainWindow window;
    // The stored geometry arrives with the start-up state; until then the
    // window opens as for a fresh configuration.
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
    vantrel::platform::WindowExtManager windowEvents;
    QuitOnTerminate quitOnTerminate;
    windowEvents.addListener(quitOnTerminate);
#ifndef Q_OS_WIN
    vantrel::platform::TerminationSignals termination(windowEvents);
#endif
    window.show();
    if (parser.isSet(screenshot)) {
        scheduleScreenshot(window, parser.value(screenshot));
    }
    return QApplication::exec();
}
