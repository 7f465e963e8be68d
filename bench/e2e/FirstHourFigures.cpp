// The figures of a new user's first hour, taken from the programs as they run (a timing tool
// rather than a Google Benchmark: each figure is one walk through the client, not a loop):
//
// - the real VantrelClient from its start to the first painted frame, five fresh starts;
// - a returning user's start until the proxy runs with the window over it;
// - resident memory with the window open on the dashboard, hidden to the tray, and after the
//   support chat has opened (its web engine loads only then);
// - frames per second scrolling the proxies page through the stand-in panel's 5,000-node
//   profile.
//
// Build it in the release preset. Every walk uses a stand-in panel on port 18741 (the port the
// client's built-in configuration names; VANTREL_PANEL_PORT overrides) with a fresh database.
// The in-process walks run in child processes of this tool, each with its own client.

#include "main/ClientRun.h"
#include "platform/desktop/ProcessMemory.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/dashboard/NodeSelectTile.h"
#include "ui/kit/controls/TabBar.h"
#include "ui/panel/auth/AuthControls.h"
#include "ui/panel/auth/V2boardLoginPage.h"
#include "ui/panel/auth/V2boardStartupPage.h"
#include "ui/panel/support/OnlineSupportPage.h"
#include "ui/proxies/ProxiesListView.h"
#include "ui/proxies/ProxiesTabView.h"
#include "ui/proxies/ProxiesView.h"
#include "ui/proxies/ProxyCardGrid.h"
#include "ui/shell/Application.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageArea.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

using namespace Qt::StringLiterals;
using namespace vantrel;

constexpr int kLimitMs = 30000;
constexpr int kStarts = 5;
const QString kPassword = u"figures-password"_s;

QString binDir()
{
    return QStringLiteral(VANTREL_BIN_DIR);
}

quint16 panelPort()
{
    const int port = qEnvironmentVariableIntValue("VANTREL_PANEL_PORT");
    return port > 0 ? static_cast<quint16>(port) : 18741;
}

double residentMiB()
{
    const auto bytes = platform::residentMemoryBytes();
    return bytes ? double(*bytes) / (1024.0 * 1024.0) : -1;
}

// Turns the event loop for a while, so that what was hidden or closed has let go of its memory.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QTest::qWait(20);
    }
}

// The stand-in panel on the fixed port, with a fresh database.
class Panel final {
public:
    Panel()
    {
        m_process.setProgram(binDir() + u"/PanelStandin"_s);
        m_process.setArguments({u"--port"_s, QString::number(panelPort()), u"--data"_s, m_data.path(),
            u"--kdf-iterations"_s, u"1000"_s, u"--demo-password"_s, kPassword, u"--no-email-verify"_s});
        m_process.start();
        QByteArray out;
        m_ready = QTest::qWaitFor(
                      [&] {
                          out += m_process.readAllStandardOutput();
                          return out.contains("listening on") || m_process.state() == QProcess::NotRunning;
                      },
                      kLimitMs)
            && m_process.state() == QProcess::Running;
    }
    ~Panel()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool ready() const { return m_ready; }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    bool m_ready = false;
};

// The walk's stored state: the proxies page turned on (a fresh configuration hides it), and the
// proxy started by itself once the core is up.
bool seedPreferences(const QString &appData)
{
    const QJsonObject config {{u"appSetting"_s,
        QJsonObject {{u"openProxies"_s, true}, {u"autoRun"_s, true}, {u"minimizeOnExit"_s, true}}}};
    const QJsonObject preferences {
        {u"config"_s, QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))}};
    QDir().mkpath(appData + u"/Dorvik"_s);
    QFile file(appData + u"/Dorvik/shared_preferences.json"_s);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(preferences).toJson()) > 0;
}

// One start of the real client: the timeline's lines by name, in milliseconds and MiB.
struct Marks {
    QHash<QString, std::pair<double, double>> byName;
};

// Starts the real client with the timeline on and waits for the mark `until`, then ends it as the
// system would.
std::optional<Marks> runClient(const QString &appData, const QString &until, const QStringList &arguments)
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

// The in-process walks: one client inside this process, driven through its widgets.
class Walk final {
public:
    explicit Walk(const QString &appData)
    {
        qputenv("APPDATA", appData.toUtf8());
        const QString source = u"http://127.0.0.1:%1/app-config.json"_s.arg(panelPort());
        m_client = std::make_unique<client::ClientRun>(client::ClientRunOptions {.configSources
            =
                [source] {
                    return std::vector<runtime::RemoteConfigSourceEntry> {{source, {}}};
                },
            .exitProcess = [this](int code) { m_exit = code; }});
    }
    ~Walk()
    {
        if (m_exit < 0 && m_client && m_client->shell() != nullptr) {
            m_client->graph().requestExit(0);
            [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return m_exit >= 0; }, kLimitMs);
        }
    }

    bool start()
    {
        if (m_client->claim().has_value()) {
            return false;
        }
        m_client->start();
        return QTest::qWaitFor([&] { return m_client->shell() != nullptr; }, kLimitMs);
    }

    ui::shell::MainWindow &window() { return m_client->shell()->window(); }
    state::StateRoot &root() { return m_client->graph().root(); }

    bool signIn(const QString &email)
    {
        ui::panel::V2boardLoginPage *login = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    auto *page = window().findChild<ui::panel::V2boardStartupPage *>();
                    login = page != nullptr ? page->loginPage() : nullptr;
                    return login != nullptr && login->status().configLoaded;
                },
                kLimitMs)) {
            return false;
        }
        QLineEdit *field = login->emailField()->field()->editor();
        field->setFocus();
        QTest::keyClicks(field, email);
        QLineEdit *secret = login->passwordField()->field()->editor();
        secret->setFocus();
        QTest::keyClicks(secret, kPassword);
        QTest::keyClick(secret, Qt::Key_Return);
        return QTest::qWaitFor(
            [&] { return window().findChild<ui::panel::V2boardStartupPage *>()->showsHome(); }, kLimitMs);
    }

    // Waits until the proxy runs with the dashboard showing its node tile.
    bool dashboardRunning()
    {
        return QTest::qWaitFor(
            [&] {
                auto *view = window().findChild<ui::dashboard::DashboardView *>();
                return view != nullptr && view->isVisible()
                    && root().runTimeStates().runTimeProvider().value().has_value()
                    && !root().runTimeStates().groupsProvider().ref().isEmpty()
                    && !view->nodeTile()->nodeLine().isEmpty();
            },
            kLimitMs);
    }

    bool showPage(model::PageLabel page)
    {
        root().runTimeStates().currentPageLabelProvider().set(page);
        return QTest::qWaitFor(
            [&] {
                QWidget *built = m_client->shell()->homePage().pageArea()->builtPage(page);
                return built != nullptr && built->isVisible();
            },
            kLimitMs);
    }

    QWidget *builtPage(model::PageLabel page)
    {
        return m_client->shell()->homePage().pageArea()->builtPage(page);
    }

private:
    std::unique_ptr<client::ClientRun> m_client;
    int m_exit = -1;
};

// Memory: the window open on the dashboard, hidden to the tray, then with the support chat open.
int memoryWalk(const QString &appData)
{
    Walk walk(appData);
    if (!walk.start() || !walk.signIn(u"demo@vantrel.test"_s) || !walk.dashboardRunning()) {
        std::fprintf(stderr, "figures: the dashboard never showed the running proxy\n");
        return 1;
    }
    settle(3000);
    std::printf("resident, window open on the dashboard: %.1f MiB (goal 50)\n", residentMiB());
    walk.window().close();
    settle(3000);
    std::printf("resident, hidden to the tray: %.1f MiB (goal 35)\n", residentMiB());
    walk.window().showNormal();
    settle(500);
    auto *view = walk.window().findChild<ui::dashboard::DashboardView *>();
    QAbstractButton *support
        = view != nullptr ? view->findChild<QAbstractButton *>(u"onlineSupportButton"_s) : nullptr;
    if (support == nullptr) {
        std::printf("resident, support chat open: not measured (the panel offers no chat)\n");
        return 0;
    }
    support->click();
    const bool shown = QTest::qWaitFor(
        [&] {
            for (QWidget *widget : QApplication::allWidgets()) {
                if (qobject_cast<ui::panel::OnlineSupportPage *>(widget) != nullptr && widget->isVisible()) {
                    return true;
                }
            }
            return false;
        },
        kLimitMs);
    settle(5000);
    std::printf(
        "resident, support chat open: %.1f MiB%s\n", residentMiB(), shown ? "" : " (the chat never showed)");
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
            // A tab's grid is made when the tab is first shown.
            const auto index = tabs->groupNames().indexOf(many);
            if (index >= 0 && tabs->tabBar()->currentIndex() != index) {
                tabs->tabBar()->setCurrentIndex(static_cast<int>(index));
            }
            grid = tabs->gridOf(many);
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
    std::printf("proxies page, 5,000 nodes: %d frames in %.2f s scrolling: %.0f fps (goal 60)\n", frames,
        seconds, frames / seconds);
    return 0;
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
        std::printf(
            "start to first painted frame: median %.0f ms of %lld starts (goal 300), resident %.1f MiB\n",
            median(firstFrame), static_cast<long long>(firstFrame.size()), median(firstFrameMemory));
    }

    // A user who signed in before starts again: the proxy runs by itself.
    QTemporaryDir returning;
    seedPreferences(returning.path());
    failures += runSelf(u"--memory"_s, returning.path()) != 0;
    if (const auto marks = runClient(returning.path(), u"proxy running"_s, {})) {
        std::printf("returning user's start to the running proxy: %.0f ms (first frame at %.0f ms)\n",
            marks->byName.value(u"proxy running"_s).first, marks->byName.value(u"first frame"_s).first);
    } else {
        ++failures;
    }

    QTemporaryDir large;
    seedPreferences(large.path());
    failures += runSelf(u"--scroll"_s, large.path()) != 0;
    return failures == 0 ? 0 : 1;
}
