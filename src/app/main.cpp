#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "async/Clock.h"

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

    vantrel::app::AppServices services(vantrel::async::systemClock(), vantrel::platform::AppPath());
    vantrel::app::MainWindow window;
    window.show();
    if (parser.isSet(screenshot)) {
        scheduleScreenshot(window, parser.value(screenshot));
    }
    return QApplication::exec();
}
