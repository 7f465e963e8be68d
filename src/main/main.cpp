#include "ClientRun.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    vantrel::app::StartupTimeline timeline(qEnvironmentVariableIntValue("VANTREL_STARTUP_TIMING") == 1);
    // No GL context is shared from the start: making one loads the GL driver before the first
    // frame on every start. The support chat's web engine makes it when the first chat opens.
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
