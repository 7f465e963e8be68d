// A new user's first hour, scripted: the real client with a fresh data folder, the stand-in
// core it starts itself, and the stand-in panel on a free port. Every wait is on a condition
// with a limit; nothing sleeps.

#include "i18n/AppLocalizations.h"
#include "main/ClientRun.h"
#include "panel/api/PanelTestServers.h"
#include "standin_core/Curl.h"
#include "support/TempDataDir.h"
#include "support/WidgetShot.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/panel/auth/AuthControls.h"
#include "ui/panel/auth/V2boardLoginPage.h"
#include "ui/panel/auth/V2boardStartupPage.h"
#include "ui/shell/Application.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/tray/Tray.h"
#include "ui/shell/tray/TrayManager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QtConcurrent>

#include <unistd.h>

namespace vantrel::e2e::test {
namespace {

using namespace Qt::StringLiterals;
using ui::panel::V2boardLoginPage;
using ui::panel::V2boardStartupPage;

constexpr int kStepLimitMs = 20000;

// The stand-in cores this process started, by the /proc table: the client's own child.
QList<qint64> childCores()
{
    QList<qint64> cores;
    const QString self = QString::number(::getpid());
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) {
            continue;
        }
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (comm) state ppid ..."; the name may hold spaces, so split after its ')'.
        const QString line = QString::fromUtf8(stat.readAll());
        const qsizetype close = line.lastIndexOf(u')');
        const QString name = line.mid(line.indexOf(u'(') + 1, close - line.indexOf(u'(') - 1);
        const QStringList rest = line.mid(close + 2).split(u' ');
        if (name == u"DorvikCore"_s && rest.size() > 1 && rest.at(1) == self) {
            cores << pid;
        }
    }
    return cores;
}

class FirstHourTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        panelServer = std::make_unique<panel::test::StandinPanel>(u"v2board"_s);
        ASSERT_NE(panelServer->port(), 0) << "the stand-in panel did not start";
        const QString source = u"http://127.0.0.1:%1/app-config.json"_s.arg(panelServer->port());
        client = std::make_unique<client::ClientRun>(client::ClientRunOptions {.configSources
            =
                [source] {
                    return std::vector<runtime::RemoteConfigSourceEntry> {{source, {}}};
                },
            .exitProcess = [this](int code) { exitCode = code; }});
        ASSERT_FALSE(client->claim().has_value()) << "the data folder is fresh; nobody holds its lock";
        client->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell() != nullptr; }, kStepLimitMs));
    }

    void TearDown() override
    {
        if (exitCode < 0 && client) {
            client->graph().requestExit(0);
            [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return exitCode >= 0; }, kStepLimitMs);
        }
        client.reset();
    }

    ui::shell::MainWindow &window() { return client->shell()->window(); }
    V2boardStartupPage *startupPage() { return window().findChild<V2boardStartupPage *>(); }
    V2boardLoginPage *loginPage()
    {
        V2boardStartupPage *page = startupPage();
        return page != nullptr ? page->loginPage() : nullptr;
    }

    // Every snack bar the window shows from now on, in order.
    void recordSnackBars()
    {
        for (auto *host : window().findChildren<ui::kit::SnackBarHost *>()) {
            QObject::connect(host, &ui::kit::SnackBarHost::shown, &recorder,
                [this](const QString &message) { snacks << message; });
        }
    }

    void signIn(const QString &password)
    {
        V2boardLoginPage *login = loginPage();
        ASSERT_NE(login, nullptr);
        QLineEdit *email = login->emailField()->field()->editor();
        email->setFocus();
        email->selectAll();
        QTest::keyClicks(email, panel::test::StandinPanel::demoEmail());
        QTest::keyClick(email, Qt::Key_Tab);
        QLineEdit *secret = login->passwordField()->field()->editor();
        ASSERT_TRUE(secret->hasFocus());
        secret->selectAll();
        QTest::keyClicks(secret, password);
        QTest::keyClick(secret, Qt::Key_Return);
    }

    void shot(const char *name) { vantrel::test::saveWidgetShot(window(), QString::fromLatin1(name)); }

    vantrel::test::TempDataDir data;
    std::unique_ptr<panel::test::StandinPanel> panelServer;
    std::unique_ptr<client::ClientRun> client;
    int exitCode = -1;
    QObject recorder;
    QStringList snacks;
};

TEST_F(FirstHourTest, ANewUserSignsInAndLeaves)
{
    // 1. The start-up page, then the sign-in page once the panel's configuration has come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return startupPage() != nullptr; }, kStepLimitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return loginPage() != nullptr && loginPage()->status().configLoaded; }, kStepLimitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window().windowTitle() == u"Vantrel Demo"_s; }, kStepLimitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !childCores().isEmpty(); }, kStepLimitMs))
        << "the client starts its core on its own";
    shot("e2e_1_sign_in");

    // 2. A wrong password gets the panel's refusal; the right one opens the home page.
    recordSnackBars();
    signIn(u"not-the-password"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return snacks.contains(u"邮箱或密码错误"_s); }, kStepLimitMs))
        << snacks.join(u" | "_s).toStdString();
    EXPECT_FALSE(startupPage()->showsHome());
    signIn(panel::test::StandinPanel::demoPassword());
    ASSERT_TRUE(QTest::qWaitFor([&] { return startupPage()->showsHome(); }, kStepLimitMs))
        << snacks.join(u" | "_s).toStdString();
    shot("e2e_2_home");

    // 3. The panel's managed profile arrives and is applied: the core lists its groups.
    app::ClientGraph &graph = client->graph();
    state::StateRoot &root = graph.root();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !root.configStates().profilesProvider().ref().isEmpty(); }, kStepLimitMs));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !root.runTimeStates().groupsProvider().ref().isEmpty(); }, kStepLimitMs))
        << "the managed profile's groups never reached the core";

    // 4. Start from the tray: the core's mixed port carries a request to a loopback server.
    // The tray makes its menu afresh when the account's state changes: ask for it each time.
    const auto trayMenu = [&] { return client->shell()->trayManager().tray().menu(); };
    QAction *start = nullptr;
    const bool offersStart = QTest::qWaitFor(
        [&] {
            start = nullptr;
            for (QAction *action : trayMenu()->actions()) {
                if (action->text() == i18n::appLocalizations().start()) {
                    start = action;
                }
            }
            return start != nullptr;
        },
        kStepLimitMs);
    EXPECT_TRUE(offersStart);
    QStringList offered;
    for (QAction *action : trayMenu()->actions()) {
        offered << action->text();
    }
    ASSERT_NE(start, nullptr) << "the tray offers no start: " << offered.join(u", "_s).toStdString();
    start->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return root.runTimeStates().runTimeProvider().value().has_value(); }, kStepLimitMs));
    const qint64 mixedPort = root.configStates().patchClashConfigProvider().ref().mixedPort;
    // The loopback server is the stand-in panel: curl blocks on a worker while this thread keeps
    // the client's event loop turning.
    auto fetching = QtConcurrent::run([&] {
        return standin::test::runCurl({"-sS", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
            "--noproxy", "", "-x", "http://127.0.0.1:" + std::to_string(mixedPort),
            "http://127.0.0.1:" + std::to_string(panelServer->port()) + "/app-config.json"});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetching.isFinished(); }, kStepLimitMs));
    const auto fetched = fetching.result();
    EXPECT_EQ(fetched.output, "200") << "through the mixed port " << mixedPort;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const model::Traffic total = root.runTimeStates().totalTrafficProvider().value();
            return total.up > 0 && total.down > 0;
        },
        kStepLimitMs))
        << "the traffic figures never moved";
    shot("e2e_4_started");

    // 8. Exit from the tray menu: the core is gone within two seconds, the preferences read back.
    const QList<qint64> cores = childCores();
    ASSERT_FALSE(cores.isEmpty());
    const QList<QAction *> actions = trayMenu()->actions();
    ASSERT_FALSE(actions.isEmpty());
    actions.last()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exitCode >= 0; }, kStepLimitMs));
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return childCores().isEmpty(); }, 2000))
        << "the core outlived the client";
    const QByteArray preferences = data.read(u"Dorvik/shared_preferences.json"_s);
    EXPECT_FALSE(preferences.isEmpty());
}

// A second start while the client runs asks it to come forward and ends with 0.
TEST_F(FirstHourTest, ASecondStartHandsOverAndExits)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return startupPage() != nullptr; }, kStepLimitMs));
    QProcess second;
    second.setProgram(QStringLiteral(VANTREL_BIN_DIR "/VantrelClient"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"APPDATA"_s, data.path());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    second.setProcessEnvironment(environment);
    second.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, kStepLimitMs))
        << "the second start is still running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
}

} // namespace
} // namespace vantrel::e2e::test
