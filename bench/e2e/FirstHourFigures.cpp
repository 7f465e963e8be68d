// The figures of a new user's first hour, taken from the programs as they run (a timing tool
// rather than a Google Benchmark: each figure is one walk through the client, not a loop):
//
// - the shipped VantrelClient, started as a user starts it, from its start to the first painted
//   frame, five fresh starts;
// - the shipped VantrelClient's anonymous, private and resident memory at rest: a new user's
//   sign-in page (three fresh starts), and a returning user's dashboard with the proxy running;
// - a returning user's start until the proxy runs with the window over it;
// - the same memory figures from a client walked inside this tool (signed in through the page,
//   the notice closed), with the window open on the dashboard and hidden to the tray, and with
//   the panel's support chat open from the dashboard (its web engine loads only then);
// - frames per second scrolling the proxies page through the stand-in panel's 5,000-node
//   profile, in a client walked inside this tool.
//
// Build it in the release preset; with no display, run it under Xvfb
// (xvfb-run -a -s "-screen 0 1280x800x24"), as a user's X display is what the figures are about.
// Every walk uses a stand-in panel on port 18741 (the port the client's built-in configuration
// names; VANTREL_PANEL_PORT overrides for the walks inside this tool) with a fresh database.
// The in-process walks run in child processes of this tool, each with its own client.

#include "ClientWalk.h"

#include "ui/panel/support/OnlineSupportPage.h"
#include "ui/proxies/ProxiesListView.h"
#include "ui/proxies/ProxiesTabView.h"
#include "ui/proxies/ProxiesView.h"
#include "ui/proxies/ProxyCardGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;
using namespace vantrel;
using namespace vantrel::bench;

constexpr int kStarts = 5;

// One start of the real client: the timeline's lines by name, in milliseconds and MiB.
struct Marks {
    QHash<QString, std::pair<double, double>> byName;
};

// Starts the real client with the timeline on and waits for the mark `until`, then ends it as the
// system would.
// `atMark`, when given, runs once the mark is reached, with the client's process id, while the
// client still runs.
std::optional<Marks> runClient(const QString &appData, const QString &until, const QStringList &arguments,
    const std::function<void(qint64)> &atMark = {})
{
    QProcess client;
    client.setProgram(binDir() + u"/VantrelClient"_s);
    client.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"APPDATA"_s, appData);
    environment.insert(u"VANTREL_STARTUP_TIMING"_s, u"1"_s);
    client.setProcessEnvironment(environment);
    client.start();
    static const QRegularExpression line(u"startup: (.+) (\\d+) ms, resident ([0-9.]+) MiB"_s);
    Marks marks;
    QByteArray err;
    const bool reached = QTest::qWaitFor(
        [&] {
            err += client.readAllStandardError();
            for (const QString &text : QString::fromUtf8(err).split(u'\n')) {
                const auto match = line.match(text);
                if (match.hasMatch()) {
                    marks.byName.insert(
                        match.captured(1), {match.captured(2).toDouble(), match.captured(3).toDouble()});
                }
            }
            return marks.byName.contains(until) || client.state() == QProcess::NotRunning;
        },
        kLimitMs);
    if (reached && atMark && client.state() == QProcess::Running) {
        atMark(client.processId());
        err += client.readAllStandardError();
    }
    if (client.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(client.processId()), SIGTERM);
        if (!client.waitForFinished(10000)) {
            client.kill();
            client.waitForFinished(5000);
        }
    }
    if (!reached || !marks.byName.contains(until)) {
        std::fprintf(stderr, "figures: the client never reached \"%s\":\n%s\n", qUtf8Printable(until),
            err.constData());
        return std::nullopt;
    }
    return marks;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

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

// The shipped client's memory once its window has been still for its rest delay.
MemoryFigures restingMemoryOf(qint64 pid)
{
    settle(
        int(std::chrono::duration_cast<std::chrono::milliseconds>(ui::shell::Application::restDelay).count())
        + 5000);
    return memoryFigures(pid);
}

// Memory: the window open on the dashboard, hidden to the tray, then with the support chat open.
int memoryWalk(const QString &appData)
{
    Walk walk(appData);
    if (!walk.start() || !walk.signIn(u"demo@vantrel.test"_s) || !walk.dashboardRunning()) {
        std::fprintf(stderr, "figures: the dashboard never showed the running proxy\n");
        return 1;
    }
    settle(3000);
    std::printf("(%s)\n", kInProcessNote);
    std::printf("memory in-process, window open on the dashboard: %s\n", qUtf8Printable(memoryLine()));
    walk.window().close();
    settle(3000);
    std::printf("memory in-process, hidden to the tray: %s\n", qUtf8Printable(memoryLine()));
    walk.window().showNormal();
    settle(500);
    auto *view = walk.window().findChild<ui::dashboard::DashboardView *>();
    QAbstractButton *support
        = view != nullptr ? view->findChild<QAbstractButton *>(u"onlineSupportButton"_s) : nullptr;
    if (support == nullptr) {
        std::printf("memory in-process, support chat open: not measured (the panel offers no chat)\n");
        return 0;
    }
    // Chromium refuses to start as root with its sandbox on, and takes the process with it.
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    support->click();
    ui::panel::OnlineSupportPage *chat = nullptr;
    const bool settled = QTest::qWaitFor(
        [&] {
            for (QWidget *widget : QApplication::allWidgets()) {
                if (auto *page = qobject_cast<ui::panel::OnlineSupportPage *>(widget);
                    page != nullptr && page->isVisible()) {
                    chat = page;
                }
            }
            return chat != nullptr && (chat->showsWebView() || chat->showsFallback());
        },
        kLimitMs);
    settle(5000);
    const QString shows = !settled ? u"the chat never showed"_s
        : chat->showsWebView()     ? u"showing the panel's chat page"_s
                                   : u"showing the fallback: "_s + chat->fallbackMessage();
    std::printf("memory in-process, support chat open (%s%s): %s\n", qUtf8Printable(shows),
        ::geteuid() == 0 ? ", run as root: the engine's sandbox off" : "", qUtf8Printable(memoryLine()));
    return 0;
}

// Frames per second scrolling the proxies page through the large account's 5,000 nodes.
int scrollWalk(const QString &appData)
{
    Walk walk(appData);
    if (!walk.start() || !walk.signIn(u"large@vantrel.test"_s) || !walk.dashboardRunning()) {
        std::fprintf(stderr, "figures: the large profile never ran\n");
        return 1;
    }
    std::printf("proxies page, 5,000 nodes, in-process: the sign-in sent to the proxy running: %.1f s\n",
        double(walk.sinceSignIn()) / 1000.0);
    walk.window().resize(1200, 800);
    if (!walk.showPage(model::PageLabel::proxies)) {
        std::fprintf(stderr, "figures: the proxies page never showed\n");
        return 1;
    }
    // The page makes its views as the groups arrive: look them up afresh each time.
    const auto proxiesView = [&]() -> ui::proxies::ProxiesView * {
        QWidget *page = walk.builtPage(model::PageLabel::proxies);
        return page != nullptr ? page->findChild<ui::proxies::ProxiesView *>() : nullptr;
    };
    const QString many = u"Many Nodes"_s;
    ui::proxies::ProxiesView *proxies = nullptr;
    ui::proxies::ProxyCardGrid *grid = nullptr;
    [[maybe_unused]] const bool arrived = QTest::qWaitFor(
        [&] {
            proxies = proxiesView();
            if (proxies == nullptr) {
                return false;
            }
            if (!proxies->isTabStyle()) {
                return proxies->listView() != nullptr
                    && std::any_of(proxies->listView()->groups().begin(), proxies->listView()->groups().end(),
                        [&](const model::Group &group) { return group.name == many; });
            }
            ui::proxies::ProxiesTabView *tabs = proxies->tabView();
            if (tabs == nullptr) {
                return false;
            }
            grid = showTab(*tabs, many);
            return grid != nullptr;
        },
        kLimitMs);
    if (proxies == nullptr) {
        std::fprintf(stderr, "figures: no proxies page\n");
        return 1;
    }
    std::function<void(double)> scrollTo;
    std::function<double()> extent;
    QWidget *painted = nullptr;
    if (proxies->isTabStyle()) {
        if (grid == nullptr) {
            std::fprintf(stderr, "figures: no tab for the large group among: %s\n",
                proxies->tabView() != nullptr ? qUtf8Printable(proxies->tabView()->groupNames().join(u", "_s))
                                              : "(no tabs)");
            return 1;
        }
        [[maybe_unused]] const bool shown = QTest::qWaitFor([&] { return grid->isVisible(); }, kLimitMs);
        scrollTo = [grid](double offset) { grid->setScrollOffset(offset); };
        extent = [grid] { return grid->maxScrollExtent(); };
        painted = grid->viewport();
    } else {
        ui::proxies::ProxiesListView *list = proxies->listView();
        const int index = static_cast<int>(std::find_if(list->groups().begin(), list->groups().end(),
                                               [&](const model::Group &group) { return group.name == many; })
            - list->groups().begin());
        if (!list->isUnfolded(many)) {
            list->handleChange(many);
        }
        settle(500);
        const double start
            = index < static_cast<int>(list->headerOffsets().size()) ? list->headerOffsets().at(index) : 0;
        scrollTo = [list, start](double offset) { list->setScrollOffset(start + offset); };
        extent = [list, start] { return list->maxScrollExtent() - start; };
        painted = list->viewport();
    }
    settle(1000);
    // One frame per step of a fling-like 40 px, painted at once as the screen would show it.
    constexpr double kStep = 40;
    const double end = std::min(extent(), 40000.0);
    int frames = 0;
    QElapsedTimer timer;
    timer.start();
    for (double offset = 0; offset <= end; offset += kStep) {
        scrollTo(offset);
        QCoreApplication::processEvents();
        painted->repaint();
        ++frames;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf(
        "proxies page, 5,000 nodes, in-process: %d frames in %.2f s scrolling: %.0f fps (goal 60; %s)\n",
        frames, seconds, frames / seconds, qUtf8Printable(machineLoad()));
    return 0;
}

// Has the stand-in panel offer its support chat page to clients that read its configuration from
// now on, or stop offering it.
bool offerChat(bool offered)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(u"http://127.0.0.1:%1/_standin/config"_s.arg(panelPort())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    const QJsonObject keys = offered
        ? QJsonObject {{u"chatType"_s, u"crisp"_s},
            {u"chatLink"_s, u"http://127.0.0.1:%1/_standin/chat"_s.arg(panelPort())}}
        : QJsonObject {{u"chatType"_s, QJsonValue::Null}, {u"chatLink"_s, QJsonValue::Null}};
    QNetworkReply *reply = network.post(request, QJsonDocument(keys).toJson(QJsonDocument::Compact));
    const bool answered = QTest::qWaitFor([&] { return reply->isFinished(); }, kLimitMs);
    const bool done = answered && reply->error() == QNetworkReply::NoError;
    delete reply;
    return done;
}

int runSelf(const QString &mode, const QString &appData)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({mode, appData});
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start();
    child.waitForFinished(180000);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Line by line, so that the lines of the walks in child processes keep their place among these.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == u"--memory"_s) {
        return memoryWalk(arguments.at(2));
    }
    if (arguments.size() == 3 && arguments.at(1) == u"--scroll"_s) {
        return scrollWalk(arguments.at(2));
    }

    Panel panel;
    if (!panel.ready()) {
        std::fprintf(stderr, "figures: the stand-in panel did not start on port %u\n", panelPort());
        return 1;
    }
    int failures = 0;

    QList<double> firstFrame;
    QList<double> firstFrameMemory;
    for (int i = 0; i < kStarts; ++i) {
        QTemporaryDir fresh;
        const auto marks
            = runClient(fresh.path(), u"first frame"_s, {u"--screenshot"_s, fresh.filePath(u"s.png"_s)});
        if (marks) {
            firstFrame << marks->byName.value(u"first frame"_s).first;
            firstFrameMemory << marks->byName.value(u"first frame"_s).second;
        }
    }
    if (firstFrame.isEmpty()) {
        ++failures;
    } else {
        std::printf("shipped VantrelClient, start to first painted frame: median %.0f ms of %lld starts "
                    "(%.0f-%.0f ms; goal 150), resident %.1f MiB (%s)\n",
            median(firstFrame), static_cast<long long>(firstFrame.size()),
            *std::min_element(firstFrame.begin(), firstFrame.end()),
            *std::max_element(firstFrame.begin(), firstFrame.end()), median(firstFrameMemory),
            qUtf8Printable(machineLoad()));
    }

    // A new user's sign-in page, left alone until the window rests.
    QList<MemoryFigures> signIn;
    for (int i = 0; i < 3; ++i) {
        QTemporaryDir fresh;
        MemoryFigures figures;
        if (runClient(fresh.path(), u"first frame"_s, {}, [&](qint64 pid) { figures = restingMemoryOf(pid); })
            && figures.anonymousMiB >= 0) {
            signIn << figures;
        }
    }
    if (signIn.isEmpty()) {
        ++failures;
    } else {
        const auto middle = [&](double MemoryFigures::*field) {
            QList<double> values;
            for (const MemoryFigures &figures : std::as_const(signIn)) {
                values << figures.*field;
            }
            return median(values);
        };
        std::printf("shipped VantrelClient, new user's sign-in page at rest (median of %lld starts): %s\n",
            static_cast<long long>(signIn.size()),
            qUtf8Printable(memoryLine({.residentMiB = middle(&MemoryFigures::residentMiB),
                .anonymousMiB = middle(&MemoryFigures::anonymousMiB),
                .privateMiB = middle(&MemoryFigures::privateMiB)})));
    }

    // A user who signed in before starts again: the proxy runs by itself.
    QTemporaryDir returning;
    seedPreferences(returning.path());
    // The chat is offered for this walk alone: the shipped program's figures are of a panel
    // without one, whose screens never load the chat's engine module.
    if (!offerChat(true)) {
        std::fprintf(stderr, "figures: the stand-in panel did not take the chat's configuration\n");
    }
    failures += runSelf(u"--memory"_s, returning.path()) != 0;
    failures += offerChat(false) ? 0 : 1;
    MemoryFigures dashboard;
    if (const auto marks = runClient(returning.path(), u"proxy running"_s, {},
            [&](qint64 pid) { dashboard = restingMemoryOf(pid); })) {
        std::printf(
            "shipped VantrelClient, returning user's start to the running proxy: %.0f ms (first frame "
            "at %.0f ms)\n",
            marks->byName.value(u"proxy running"_s).first, marks->byName.value(u"first frame"_s).first);
        std::printf("shipped VantrelClient, returning user's dashboard at rest, the proxy started by itself "
                    "(any notice left open): %s\n",
            qUtf8Printable(memoryLine(dashboard)));
    } else {
        ++failures;
    }

    QTemporaryDir large;
    seedPreferences(large.path());
    failures += runSelf(u"--scroll"_s, large.path()) != 0;
    return failures == 0 ? 0 : 1;
}
