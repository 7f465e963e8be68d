// A stand-in client for the single-instance tests: the real lock, hand-over
// and termination code in a process of its own.
//   platform_desktop_instance <data dir>            hold the lock, or hand over
//   platform_desktop_instance <data dir> --window W H [LEFT TOP]
//                                                   also place and show a window,
//                                                   print its geometry, exit
// Every event is one line on stdout.
#include "platform/AppPath.h"
#include "platform/desktop/SingleInstanceLock.h"
#include "platform/desktop/TerminationSignals.h"
#include "platform/desktop/WindowExtManager.h"
#include "platform/desktop/WindowPlacement.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

class QuitOnTerminate final : public vantrel::platform::WindowExtListener {
public:
    void onShouldTerminate() override
    {
        say(QStringLiteral("terminating"));
        QCoreApplication::quit();
    }
};

void showPlaced(QWindow &window, const QStringList &args)
{
    vantrel::model::WindowProps props;
    props.width = args.value(0).toDouble();
    props.height = args.value(1).toDouble();
    if (args.size() >= 4) {
        props.left = args.at(2).toDouble();
        props.top = args.at(3).toDouble();
    }
    const auto placement = vantrel::platform::placeOnScreens(props);
    window.setMinimumSize(vantrel::platform::kMinimumWindowSize);
    window.resize(placement.size);
    window.setFramePosition(placement.topLeft);
    window.show();
    auto *poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window] {
        if (window.isExposed()) {
            const QRect frame = window.frameGeometry();
            say(QStringLiteral("window %1 %2 %3 %4")
                    .arg(frame.x())
                    .arg(frame.y())
                    .arg(frame.width())
                    .arg(frame.height()));
            QCoreApplication::quit();
        }
    });
    poll->start(20);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        return 2;
    }
    const vantrel::platform::AppPath paths(args.at(1));
    vantrel::platform::SingleInstanceLock lock(paths);
    if (!lock.acquire()) {
        say(lock.handOver() ? QStringLiteral("handed over") : QStringLiteral("hand-over failed"));
        return 0;
    }
    QObject::connect(&lock, &vantrel::platform::SingleInstanceLock::activationRequested, &app,
        [] { say(QStringLiteral("activated")); });
    vantrel::platform::WindowExtManager manager;
    QuitOnTerminate listener;
    manager.addListener(listener);
    vantrel::platform::TerminationSignals termination(manager);
    QWindow window;
    if (args.size() > 2 && args.at(2) == u"--window") {
        showPlaced(window, args.mid(3));
    }
    say(QStringLiteral("holding"));
    return QGuiApplication::exec();
}
