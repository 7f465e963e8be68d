// The client as the figures walk it: a stand-in panel on the fixed port with a fresh database,
// and the whole client inside the calling process, driven through its widgets.
#pragma once

#include "i18n/AppLocalizations.h"
#include "main/ClientRun.h"
#include "platform/desktop/ProcessMemory.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/dashboard/NodeSelectTile.h"
#include "ui/kit/controls/TabBar.h"
#include "ui/panel/auth/AuthControls.h"
#include "ui/panel/auth/V2boardLoginPage.h"
#include "ui/panel/auth/V2boardStartupPage.h"
#include "ui/proxies/ProxiesTabView.h"
#include "ui/proxies/ProxyCardGrid.h"
#include "ui/shell/Application.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageArea.h"
#include "ui/shell/tray/Tray.h"
#include "ui/shell/tray/TrayManager.h"
#include "viewstate/LayoutViewStates.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace vantrel::bench {

using namespace Qt::StringLiterals;

inline constexpr int kLimitMs = 30000;
inline const QString kPassword = u"figures-password"_s;

inline QString binDir()
{
    return QStringLiteral(VANTREL_BIN_DIR);
}

inline quint16 panelPort()
{
    const int port = qEnvironmentVariableIntValue("VANTREL_PANEL_PORT");
    return port > 0 ? static_cast<quint16>(port) : 18741;
}

inline double residentMiB()
{
    const auto bytes = platform::residentMemoryBytes();
    return bytes ? double(*bytes) / (1024.0 * 1024.0) : -1;
}

// Memory as the machine pays for it, from /proc/self/smaps_rollup: the anonymous memory (heap,
// stacks, pictures drawn, copies of library data) and the private memory (every page no other
// process shares, clean or changed). The resident figure beside them also counts the shared
// code and fonts every program using them holds once.
struct MemoryFigures {
    double residentMiB = -1;
    double anonymousMiB = -1;
    double privateMiB = -1;
};

// The figures of process `pid` (0: this process), or -1 for what could not be read.
inline MemoryFigures memoryFigures(qint64 pid = 0)
{
    MemoryFigures figures;
    QFile rollup(pid > 0 ? QStringLiteral("/proc/%1/smaps_rollup").arg(pid)
                         : QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly)) {
        return figures;
    }
    qint64 residentKb = -1;
    qint64 anonymousKb = -1;
    qint64 privateKb = 0;
    bool privateSeen = false;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2) {
            continue;
        }
        if (fields.at(0) == "Rss:") {
            residentKb = fields.at(1).toLongLong();
        } else if (fields.at(0) == "Anonymous:") {
            anonymousKb = fields.at(1).toLongLong();
        } else if (fields.at(0) == "Private_Clean:" || fields.at(0) == "Private_Dirty:") {
            privateKb += fields.at(1).toLongLong();
            privateSeen = true;
        }
    }
    figures.residentMiB = residentKb >= 0 ? double(residentKb) / 1024.0 : -1;
    figures.anonymousMiB = anonymousKb >= 0 ? double(anonymousKb) / 1024.0 : -1;
    figures.privateMiB = privateSeen ? double(privateKb) / 1024.0 : -1;
    return figures;
}

// "anonymous A MiB (goal 32 MB), private P MiB (goal 60 MB), resident R MiB".
inline QString memoryLine(const MemoryFigures &figures = memoryFigures())
{
    return QStringLiteral("anonymous %1 MiB (goal 32 MB, that is 30.5 MiB), private %2 MiB (goal 60 MB, "
                          "that is 57.2 MiB), resident %3 MiB")
        .arg(figures.anonymousMiB, 0, 'f', 1)
        .arg(figures.privateMiB, 0, 'f', 1)
        .arg(figures.residentMiB, 0, 'f', 1);
}

// Turns the event loop for a while, so that what was hidden or closed has let go of its memory.
inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QTest::qWait(20);
    }
}

// Makes `group`'s tab the current one and returns its grid, once made: a tab's grid is made when
// the tab is first shown.
inline ui::proxies::ProxyCardGrid *showTab(ui::proxies::ProxiesTabView &tabs, const QString &group)
{
    const auto index = tabs.groupNames().indexOf(group);
    if (index >= 0 && tabs.tabBar()->currentIndex() != index) {
        tabs.tabBar()->setCurrentIndex(static_cast<int>(index));
    }
    return tabs.gridOf(group);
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
// proxy started by itself once the core is up; `appSetting` adds or replaces settings. The proxy
// listens on the port VANTREL_MIXED_PORT names, when it names one.
inline bool seedPreferences(const QString &appData, const QJsonObject &appSetting = {})
{
    QJsonObject settings {{u"openProxies"_s, true}, {u"autoRun"_s, true}, {u"minimizeOnExit"_s, true}};
    for (auto it = appSetting.begin(); it != appSetting.end(); ++it) {
        settings.insert(it.key(), it.value());
    }
    QJsonObject config {{u"appSetting"_s, settings}};
    // Walks that run side by side each need a proxy port of their own.
    if (const int port = qEnvironmentVariableIntValue("VANTREL_MIXED_PORT"); port > 0) {
        config.insert(u"patchClashConfig"_s, QJsonObject {{u"mixed-port"_s, port}});
    }
    const QJsonObject preferences {
        {u"config"_s, QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))}};
    QDir().mkpath(appData + u"/Dorvik"_s);
    QFile file(appData + u"/Dorvik/shared_preferences.json"_s);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(preferences).toJson()) > 0;
}

// What an in-process walk's figures count that the shipped program's do not, for the tools to
// print beside them.
inline constexpr const char *kInProcessNote
    = "in-process walk: the client runs inside this tool, started as main.cpp starts it (no GL context "
      "shared at start); its figures also count the tool's own code, Qt Test and the walk, and the "
      "panel's address is given to it rather than built in";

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
                    // As a user reading the page would, after the start-up has settled: whether
                    // the proxy started then is decided before the profile arrives.
                    return login != nullptr && login->status().configLoaded
                        && root().runTimeStates().initProvider().value();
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
        m_signInSent.start();
        QTest::keyClick(secret, Qt::Key_Return);
        return QTest::qWaitFor(
            [&] { return window().findChild<ui::panel::V2boardStartupPage *>()->showsHome(); }, kLimitMs);
    }

    // Waits until the dashboard shows the profile's node tile with the proxy running, and confirms
    // the panel's notice pop-up as the user would, when the account has one.
    // The stored autoRun starts the proxy only at the client's start-up, and only when a profile
    // is current by then: a user who signs in afterwards finds it stopped, and starts it from the
    // tray. Without the wait in signIn, a small profile would win the race against the start-up
    // and a large one lose it.
    bool dashboardRunning()
    {
        const auto running = [&] { return root().runTimeStates().runTimeProvider().value().has_value(); };
        const bool shown = QTest::qWaitFor(
            [&] {
                auto *view = window().findChild<ui::dashboard::DashboardView *>();
                return view != nullptr && view->isVisible() && root().runTimeStates().initProvider().value()
                    && !root().runTimeStates().groupsProvider().ref().isEmpty()
                    && !view->nodeTile()->nodeLine().isEmpty();
            },
            kLimitMs);
        if (!shown) {
            return false;
        }
        if (!running()) {
            QAction *start = trayAction(i18n::appLocalizations().start());
            if (start == nullptr) {
                return false;
            }
            start->trigger();
        }
        return QTest::qWaitFor(running, kLimitMs) && confirmNoticePopup();
    }

    // The tray menu's entry that reads `text`, once the menu offers it.
    QAction *trayAction(const QString &text)
    {
        QAction *found = nullptr;
        [[maybe_unused]] const bool offered = QTest::qWaitFor(
            [&] {
                for (QAction *action : m_client->shell()->trayManager().tray().menu()->actions()) {
                    if (action->text() == text) {
                        found = action;
                    }
                }
                return found != nullptr;
            },
            kLimitMs);
        return found;
    }

    // The pop-up asks the panel once the dashboard has first shown; it is given a few seconds.
    bool confirmNoticePopup()
    {
        const auto confirm = [&]() -> QAbstractButton * {
            for (QAbstractButton *button : window().findChildren<QAbstractButton *>()) {
                if (button->isVisible() && button->text() == u"Confirm"_s) {
                    return button;
                }
            }
            return nullptr;
        };
        if (!QTest::qWaitFor([&] { return confirm() != nullptr; }, 5000)) {
            return true;
        }
        QAbstractButton *button = confirm();
        QTest::mouseClick(
            window().windowHandle(), Qt::LeftButton, {}, button->mapTo(&window(), button->rect().center()));
        return QTest::qWaitFor([&] { return confirm() == nullptr; }, kLimitMs);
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

    // Shows every page the navigation lists, one after the other, so that each is built and
    // kept; ends on `last`.
    bool visitEveryPage(model::PageLabel last)
    {
        const auto &items
            = m_client->graph().layoutViews().navigationStateProvider()->value().navigationItems;
        QList<model::PageLabel> pages;
        for (const model::NavigationItem &item : items) {
            pages << item.label;
        }
        for (const model::PageLabel page : std::as_const(pages)) {
            if (!showPage(page)) {
                return false;
            }
            settle(1000);
        }
        return showPage(last);
    }

    // Milliseconds since signIn sent the form.
    qint64 sinceSignIn() const { return m_signInSent.isValid() ? m_signInSent.elapsed() : -1; }

    QWidget *builtPage(model::PageLabel page)
    {
        return m_client->shell()->homePage().pageArea()->builtPage(page);
    }

private:
    std::unique_ptr<client::ClientRun> m_client;
    QElapsedTimer m_signInSent;
    int m_exit = -1;
};

} // namespace vantrel::bench
