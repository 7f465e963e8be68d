// What the client costs while nobody looks at it, taken from the client as it runs (a timing tool,
// not a Google Benchmark):
//
// - rest: the processor time of the whole client process (every thread, user and system time)
//   with the proxy on, every page built and the dashboard open, without traffic and with a
//   steady load through the mixed port, then the same hidden to the tray;
// - sheet: resident memory of the large account's dashboard before its node sheet opened on the
//   5,000-node group, scrolled through and closed, and after;
// - memory at rest with every page built and kept, visible and hidden to the tray: anonymous
//   memory (what the client itself allocated) and private memory (every page no other process
//   shares) beside the resident figure, which also counts shared code and fonts;
// - soak: a steady load through the mixed port for a given time (connections and requests, the
//   traffic figures, and core log lines with log capture on), printing anonymous, private and
//   resident memory each minute and how far the last anonymous figure lies from the one after
//   the fifth minute.
//
//   quiet_figures [--rest-seconds N] [--soak-minutes N] [--hidden] [--no-rest] [--no-sheet]
//                 [--no-soak] [--paints] [--memory]
//
// --paints lists, before the rest figures, which widgets painted over five seconds at rest and how
// many pixels; --memory lists where the resident memory of the fresh dashboard lies (the heap, the
// files mapped in such as code and fonts, the rest of the anonymous memory), right after it
// showed and again once the window has been at rest for its rest delay.
//
// The default run is short (20 s windows, a 6-minute soak); an hour's soak is
// --soak-minutes 60. Build it in the release preset; with no display, run it under Xvfb
// (xvfb-run -a -s "-screen 0 1280x800x24"), as software rendering is what the figures are about.
// The load comes from a child process of this tool, so its own work is not counted as the
// client's. The machine's load average is printed with every figure: processor time is what
// the process spent, not the wall time, but a busy machine still moves it a little.

#include "ClientWalk.h"

#include "state/ConfigStates.h"
#include "state/StateRoot.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/proxies/ProxiesTabView.h"
#include "ui/proxies/ProxyCardGrid.h"

#include <QApplication>
#include <QEventLoop>
#include <QHash>
#include <QPaintEvent>
#include <QTcpSocket>
#include <QTimer>
#include <QWindow>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using namespace vantrel;
using namespace vantrel::bench;

constexpr int kLoadPerSecond = 20;

QString machineLoad()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly)) {
        return u"load unknown"_s;
    }
    const QStringList parts = QString::fromLatin1(file.readAll()).split(u' ');
    return parts.size() >= 3 ? u"load %1 %2 %3"_s.arg(parts.at(0), parts.at(1), parts.at(2))
                             : u"load unknown"_s;
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for `ms` without waking it up in between.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The share of one core the process spent over `ms`.
double cpuShare(int ms)
{
    const double before = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    idle(ms);
    return 100.0 * (processCpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
}

// Counts the paints of every widget of the process while it lives.
class PaintTally final : public QObject {
public:
    PaintTally() { qApp->installEventFilter(this); }
    ~PaintTally() override { qApp->removeEventFilter(this); }
    PaintTally(const PaintTally &) = delete;
    PaintTally &operator=(const PaintTally &) = delete;

    void print(int seconds) const
    {
        std::vector<std::pair<QString, std::pair<int, qint64>>> rows;
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            rows.emplace_back(it.key(), it.value());
        }
        std::sort(rows.begin(), rows.end(),
            [](const auto &a, const auto &b) { return a.second.second > b.second.second; });
        std::printf("paints at rest over %d s (widget: paints, pixels):\n", seconds);
        for (const auto &[name, figures] : rows) {
            std::printf("  %s: %d, %lld\n", qUtf8Printable(name), figures.first,
                static_cast<long long>(figures.second));
        }
        std::fflush(stdout);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QString name = watched->objectName().isEmpty()
                ? QString::fromLatin1(watched->metaObject()->className())
                : u"%1 (%2)"_s.arg(
                    watched->objectName(), QString::fromLatin1(watched->metaObject()->className()));
            auto &row = m_rows[name];
            ++row.first;
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region()) {
                row.second += qint64(rect.width()) * rect.height();
            }
        }
        return false;
    }

private:
    QHash<QString, std::pair<int, qint64>> m_rows;
};

// The window at rest hands back what it has not touched once its rest delay has passed.
void waitOutRest()
{
    idle(std::chrono::duration_cast<std::chrono::milliseconds>(ui::shell::Application::restDelay).count()
        + 5000);
}

// Where the resident memory lies: the heap as the allocator counts it, and the process's mappings
// by what backs them.
void printMemory(const char *when)
{
    const struct mallinfo2 heap = mallinfo2();
    std::printf("memory %s: resident %.1f MiB; heap in use %.1f MiB, free in the "
                "heap %.1f MiB, mapped by the allocator %.1f MiB\n",
        when, residentMiB(), double(heap.uordblks) / 1048576.0, double(heap.fordblks) / 1048576.0,
        double(heap.hblkhd) / 1048576.0);
    QFile maps(u"/proc/self/smaps"_s);
    if (!maps.open(QIODevice::ReadOnly)) {
        return;
    }
    QHash<QString, std::pair<qint64, qint64>> byFile; // resident kB, anonymous kB
    QString current;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.isEmpty() || parts.at(0).isEmpty()) {
            continue;
        }
        if (parts.at(0).contains('-') && parts.size() >= 5) {
            current = parts.size() >= 6 ? QString::fromUtf8(parts.at(5)).section(u'/', -1) : u"[anonymous]"_s;
        } else if (parts.at(0) == "Rss:") {
            byFile[current].first += parts.value(1).toLongLong();
        } else if (parts.at(0) == "Anonymous:") {
            byFile[current].second += parts.value(1).toLongLong();
        }
    }
    std::vector<std::pair<QString, std::pair<qint64, qint64>>> rows;
    for (auto it = byFile.cbegin(); it != byFile.cend(); ++it) {
        rows.emplace_back(it.key(), it.value());
    }
    std::sort(rows.begin(), rows.end(),
        [](const auto &a, const auto &b) { return a.second.first > b.second.first; });
    std::printf("resident by mapping (kB resident, of which anonymous):\n");
    for (std::size_t i = 0; i < rows.size() && i < 25; ++i) {
        std::printf("  %s: %lld, %lld\n", qUtf8Printable(rows[i].first),
            static_cast<long long>(rows[i].second.first), static_cast<long long>(rows[i].second.second));
    }
    std::fflush(stdout);
}

// The steady load: `perSecond` plain requests a second, each on its own connection, through the
// mixed port to the stand-in panel.
int loadMain(quint16 proxyPort, int perSecond)
{
    const QByteArray request = u"GET http://127.0.0.1:%1/app-config.json HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n"
                               u"Connection: close\r\n\r\n"_s.arg(panelPort())
                                   .toLatin1();
    QTimer tick;
    tick.setInterval(1000 / perSecond);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        auto *socket = new QTcpSocket(&tick);
        QObject::connect(
            socket, &QTcpSocket::connected, socket, [socket, request] { socket->write(request); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
        QTimer::singleShot(10000, socket, &QObject::deleteLater);
        socket->connectToHost(u"127.0.0.1"_s, proxyPort);
    });
    tick.start();
    return QCoreApplication::exec();
}

// The load generator as a child process, for as long as it lives.
class Load final {
public:
    explicit Load(quint16 proxyPort)
    {
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments({u"--load"_s, QString::number(proxyPort), QString::number(kLoadPerSecond)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        m_process.waitForStarted(kLimitMs);
    }
    ~Load()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    Load(const Load &) = delete;
    Load &operator=(const Load &) = delete;

private:
    QProcess m_process;
};

quint16 mixedPort(Walk &walk)
{
    return static_cast<quint16>(walk.root().configStates().patchClashConfigProvider().value().mixedPort);
}

bool ready(Walk &walk)
{
    if (!walk.start() || !walk.signIn(u"demo@vantrel.test"_s) || !walk.dashboardRunning()) {
        std::fprintf(stderr, "quiet: the dashboard never showed the running proxy\n");
        return false;
    }
    return true;
}

void toTray(Walk &walk)
{
    // As the user sends it there: the window's close with minimise-on-exit set. Rendering
    // pauses 5 s later.
    walk.window().close();
    settle(7000);
}

void printShares(const char *what, int seconds)
{
    for (int i = 0; i < 3; ++i) {
        const double share = cpuShare(seconds * 1000);
        std::printf("rest CPU, %s: %.1f %% of one core over %d s (%s)\n", what, share, seconds,
            qUtf8Printable(machineLoad()));
        std::fflush(stdout);
    }
}

void printMemoryFigures(const char *where)
{
    std::printf("memory, %s: %s (%s)\n", where, qUtf8Printable(memoryLine()), qUtf8Printable(machineLoad()));
    std::fflush(stdout);
}

int restWalk(const QString &appData, int seconds, bool paints, bool memory)
{
    Walk walk(appData);
    if (!ready(walk)) {
        return 1;
    }
    // Every page is built and kept, as a user who has looked at each of them has it.
    if (!walk.visitEveryPage(model::PageLabel::dashboard)) {
        std::fprintf(stderr, "quiet: a page never showed\n");
        return 1;
    }
    settle(3000);
    if (memory) {
        printMemory("of the dashboard fresh, 3 s after it showed the running proxy");
    }
    if (paints) {
        const PaintTally tally;
        idle(5000);
        tally.print(5);
    }
    if (memory) {
        waitOutRest();
        printMemory("of the dashboard at rest, 15 s and more after the last change");
    }
    printShares("visible, no traffic (goal 5)", seconds);
    {
        Load load(mixedPort(walk));
        settle(2000);
        printShares("visible, 20 connections a second", seconds);
    }
    waitOutRest();
    printMemoryFigures("visible at rest with every page kept");
    toTray(walk);
    waitOutRest();
    printMemoryFigures("hidden to the tray with every page kept");
    printShares("hidden, no traffic (goal 1)", seconds);
    Load load(mixedPort(walk));
    settle(2000);
    printShares("hidden, 20 connections a second (goal 1)", seconds);
    return 0;
}

// The rest figure the sheet is held to: once the window has been still for its rest delay, as a
// user's dashboard is between looks at it.
double restingMiB()
{
    waitOutRest();
    return residentMiB();
}

int sheetWalk(const QString &appData, bool memory)
{
    Walk walk(appData);
    if (!walk.start() || !walk.signIn(u"large@vantrel.test"_s) || !walk.dashboardRunning()) {
        std::fprintf(stderr, "quiet: the large account's dashboard never showed the running proxy\n");
        return 1;
    }
    settle(3000);
    const double freshBefore = residentMiB();
    const double restBefore = restingMiB();
    if (memory) {
        printMemory("of the large account at rest, before the node sheet");
    }

    // Input goes to the window as the platform delivers it, so the client sees the user's hand.
    QWindow *window = walk.window().windowHandle();
    auto *card = walk.window().findChild<ui::dashboard::NodeSelectTile *>()->card();
    QTest::mouseClick(window, Qt::LeftButton, {}, card->mapTo(&walk.window(), card->rect().center()));
    const QString many = u"Many Nodes"_s;
    ui::proxies::ProxyCardGrid *grid = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
            auto *body = walk.window().findChild<ui::dashboard::NodeSheetBody *>();
            auto *tabs
                = body != nullptr ? qobject_cast<ui::proxies::ProxiesTabView *>(body->tabs()) : nullptr;
            grid = tabs != nullptr ? showTab(*tabs, many) : nullptr;
            return grid != nullptr && grid->isVisible();
        },
        kLimitMs);
    if (!opened) {
        std::fprintf(stderr, "quiet: the node sheet never showed the 5,000-node group\n");
        return 1;
    }
    settle(1000);
    // Every card of the group passes through the screen once.
    for (double offset = 0; offset <= grid->maxScrollExtent(); offset += 400) {
        grid->setScrollOffset(offset);
        grid->viewport()->repaint();
    }
    const double open = residentMiB();
    QTest::keyClick(window, Qt::Key_Escape);
    if (!QTest::qWaitFor(
            [&] { return walk.window().findChild<ui::dashboard::NodeSheetBody *>() == nullptr; }, kLimitMs)) {
        std::fprintf(stderr, "quiet: the node sheet did not close\n");
        return 1;
    }
    settle(3000);
    const double freshAfter = residentMiB();
    const double restAfter = restingMiB();
    if (memory) {
        printMemory("of the large account at rest, after the node sheet");
    }
    std::printf("node sheet, 5,000 nodes (%s): resident before %.1f MiB (at rest %.1f), open and scrolled "
                "through %.1f, closed %.1f (at rest %.1f): %+.1f MiB at rest (goal within 15 MB)\n",
        qUtf8Printable(machineLoad()), freshBefore, restBefore, open, freshAfter, restAfter,
        restAfter - restBefore);
    std::fflush(stdout);
    return 0;
}

int soakWalk(const QString &appData, int minutes, bool hidden)
{
    Walk walk(appData);
    if (!ready(walk)) {
        return 1;
    }
    if (hidden) {
        toTray(walk);
    }
    const char *where = hidden ? "hidden" : "visible";
    Load load(mixedPort(walk));
    // The figure the end is held to: after the fifth minute, or halfway through a shorter run.
    const int baseMinute = std::min(5, std::max(1, minutes / 2));
    MemoryFigures base;
    for (int minute = 1; minute <= minutes; ++minute) {
        idle(60000);
        const MemoryFigures now = memoryFigures();
        std::printf(
            "soak, window %s, minute %d: anonymous %.1f MiB, private %.1f MiB, resident %.1f MiB (%s)\n",
            where, minute, now.anonymousMiB, now.privateMiB, now.residentMiB, qUtf8Printable(machineLoad()));
        std::fflush(stdout);
        if (minute == baseMinute) {
            base = now;
        }
    }
    const MemoryFigures end = memoryFigures();
    std::printf("soak, window %s, %d minutes: anonymous %.1f MiB at the end, %+.1f MiB from minute %d (goal "
                "within 3 MB, that is 2.9 MiB); private %+.1f MiB, resident %+.1f MiB\n",
        where, minutes, end.anonymousMiB, end.anonymousMiB - base.anonymousMiB, baseMinute,
        end.privateMiB - base.privateMiB, end.residentMiB - base.residentMiB);
    return 0;
}

int runSelf(const QStringList &arguments)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(arguments);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start();
    child.waitForFinished(-1);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Line by line, so that the lines of the walks in child processes keep their place among these.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList given = [&] {
        QStringList list;
        for (int i = 0; i < argc; ++i) {
            list << QString::fromLocal8Bit(argv[i]);
        }
        return list;
    }();
    if (given.size() == 4 && given.at(1) == u"--load"_s) {
        QCoreApplication application(argc, argv);
        return loadMain(static_cast<quint16>(given.at(2).toUInt()), given.at(3).toInt());
    }
    QApplication application(argc, argv);
    if (given.size() >= 4 && given.at(1) == u"--rest"_s) {
        return restWalk(
            given.at(2), given.at(3).toInt(), given.contains(u"--paints"_s), given.contains(u"--memory"_s));
    }
    if (given.size() >= 3 && given.at(1) == u"--sheet"_s) {
        return sheetWalk(given.at(2), given.contains(u"--memory"_s));
    }
    if (given.size() == 5 && given.at(1) == u"--soak"_s) {
        return soakWalk(given.at(2), given.at(3).toInt(), given.at(4) == u"hidden"_s);
    }
    const auto option = [&](const QString &name, int fallback) {
        const auto at = given.indexOf(name);
        return at >= 0 && at + 1 < given.size() ? given.at(at + 1).toInt() : fallback;
    };
    const int restSeconds = option(u"--rest-seconds"_s, 20);
    const int soakMinutes = option(u"--soak-minutes"_s, 6);

    // The walks need the client's widgets in hand (every page shown, the window sent to the tray,
    // the node sheet scrolled), which the shipped program offers no one: they run it in-process.
    // first_hour_figures gives the shipped program's own memory at rest beside its in-process one.
    std::printf("(%s)\n", kInProcessNote);
    std::fflush(stdout);
    Panel panel;
    if (!panel.ready()) {
        std::fprintf(stderr, "quiet: the stand-in panel did not start on port %u\n", panelPort());
        return 1;
    }
    int failures = 0;
    if (!given.contains(u"--no-rest"_s)) {
        QTemporaryDir appData;
        seedPreferences(appData.path());
        QStringList arguments {u"--rest"_s, appData.path(), QString::number(restSeconds)};
        for (const QString &listing : {u"--paints"_s, u"--memory"_s}) {
            if (given.contains(listing)) {
                arguments << listing;
            }
        }
        failures += runSelf(arguments) != 0;
    }
    if (!given.contains(u"--no-sheet"_s)) {
        QTemporaryDir appData;
        seedPreferences(appData.path());
        QStringList arguments {u"--sheet"_s, appData.path()};
        if (given.contains(u"--memory"_s)) {
            arguments << u"--memory"_s;
        }
        failures += runSelf(arguments) != 0;
    }
    if (!given.contains(u"--no-soak"_s)) {
        QTemporaryDir appData;
        seedPreferences(appData.path(), QJsonObject {{u"openLogs"_s, true}});
        failures += runSelf({u"--soak"_s, appData.path(), QString::number(soakMinutes),
                        given.contains(u"--hidden"_s) ? u"hidden"_s : u"visible"_s})
            != 0;
    }
    return failures == 0 ? 0 : 1;
}
