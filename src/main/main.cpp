#include "ClientRun.h"

#include <QApplication>
#include <QCommandLineParser>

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

    vantrel::client::ClientRun client(
        {.screenshotPath = parser.isSet(screenshot) ? parser.value(screenshot) : QString(),
            .timeline = &timeline});
    if (const auto done = client.claim()) {
        return *done;
    }
    client.start();
    return QApplication::exec();
}
