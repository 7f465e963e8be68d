// The client the program builds, for the shell's tests that take what the user typed down every
// road that ends pages: its graph on virtual time with the stand-in core, the stand-in panel's demo
// account signed in, and the window over them with the real panel pages. The steps are the user's:
// the rail, the account page's own sign-out, the account page's refresh meeting a session the panel
// ended, the tray's Exit.
#pragma once

#include "../async/AsyncTestSupport.h"
#include "../corelink/CoreLinkFixture.h"
#include "PanelProcess.h"
#include "app/AppServices.h"
#include "app/ClientGraph.h"
#include "async/VirtualClock.h"
#include "i18n/AppLocalizations.h"
#include "panel/routing/RaceClientFactory.h"
#include "platform/AppPath.h"
#include "platform/desktop/SingleInstanceLock.h"
#include "platform/look/PlatformLook.h"
#include "support/PointerDrag.h"
#include "support/TempDataDir.h"
#include "support/WidgetShot.h"
#include "ui/dashboard/DashboardEndDrawer.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/editor/CodeEditor.h"
#include "ui/editor/EditorPage.h"
#include "ui/editor/ScriptsView.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/panel/account/AccountMenu.h"
#include "ui/panel/account/AccountPage.h"
#include "ui/panel/account/AccountParts.h"
#include "ui/panel/account/ChangePasswordPage.h"
#include "ui/panel/common/V2bInputField.h"
#include "ui/panel/support/TicketCreatePage.h"
#include "ui/panel/support/TicketDetailPage.h"
#include "ui/panel/support/TicketListPage.h"
#include "ui/panel/support/TicketParts.h"
#include "ui/rules/AddOrEditRuleDialog.h"
#include "ui/shell/AppSidebarContainer.h"
#include "ui/shell/Application.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/NavigationDestination.h"
#include "ui/shell/PageArea.h"
#include "ui/shell/PageTable.h"
#include "ui/shell/WindowHeader.h"
#include "ui/shell/tray/Tray.h"
#include "ui/shell/tray/TrayManager.h"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace vantrel::ui::shell::test {

using namespace std::chrono_literals;

using model::PageLabel;
using PanelProcess = ::vantrel::panel::test::PanelProcess;

inline const QString kReply = QStringLiteral("It is slow again tonight, typed and not sent");
inline const QString kTitle = QStringLiteral("unsaved");
inline const QString kLine = QStringLiteral("// typed, not saved");
inline const QString kNewPassword = QStringLiteral("a-new-password");

template <typename T> T *shownIn(QWidget &window, const QString &name = QString())
{
    for (T *widget : window.findChildren<T *>(name)) {
        if (widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

inline void clickCentre(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    // An area that scrolls under the pointer hands a press to what shows at that spot: the widget
    // is scrolled into view first, as a user scrolls to it.
    for (QWidget *at = widget->parentWidget(); at != nullptr; at = at->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(at)) {
            area->ensureWidgetVisible(widget, 0, 0);
        }
    }
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

inline int unusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

class PanelShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<PanelProcess>(); }
    static void TearDownTestSuite() { s_panel.reset(); }

    PanelShellTest()
        : paths(data.path())
    {
    }

    void SetUp() override
    {
        const QString origin = QString::fromStdString(s_panel->origin());
        QDir().mkpath(data.filePath(QStringLiteral("assets")));
        for (const char *name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"}) {
            data.write(QStringLiteral("assets/") + QLatin1String(name), "geo");
        }
        services = std::make_unique<app::AppServices>(clock, paths);
        // As the program builds it, on this test's clock, data folder, core and panel; nothing
        // else outside the test is reached.
        platform::SystemLook still = platform::defaultSystemLook();
        still.reducedMotion = true;
        graph = std::make_unique<app::ClientGraph>(app::ClientGraphOptions {
            .services = *services,
            .corePath = corelink::test::standinCorePath(),
            .pageItem = pages.factory(),
            .geoAssetsDir = data.filePath(QStringLiteral("assets")),
            .helperUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(unusedPort())),
            .configSources =
                [origin] {
                    return std::vector<runtime::RemoteConfigSourceEntry> {
                        {origin + QStringLiteral("/app-config.json"), std::nullopt}};
                },
            .dnsResolvers = std::vector<QString> {origin + QStringLiteral("/resolve")},
            .raceClients = ::vantrel::panel::makeRaceClientFactory(clock),
            .desktopProxyTools
            = [] { return std::vector<std::unique_ptr<platform::system::DesktopProxyTool>> {}; },
            .exitProcess = [this](int code) { exitCodes.push_back(code); },
            .lookSource = [still] { return std::make_unique<platform::StandInLookSource>(still); },
        });
        auto loading = graph->load(0);
        ASSERT_TRUE(drive(loading));
        ASSERT_TRUE(graph->isReady());
        graph->root().configStates().appSettingProvider().updateState([](model::AppSettingProps settings) {
            settings.openLogs = true;
            settings.openConnections = true;
            settings.openRequests = true;
            settings.openProfiles = true;
            settings.openProxies = true;
            settings.autoRun = false;
            return settings;
        });
        graph->root().configStates().networkSettingProvider().updateState([](model::NetworkProps props) {
            props.systemProxy = false;
            return props;
        });
        // Signed in before the window opens, so the window opens on the home page.
        auto configLoad = graph->panelConfig().loadConfig(true, 1);
        ASSERT_TRUE(drive(configLoad));
        auto login = graph->user().login(QString::fromLatin1(PanelProcess::kDemoEmail),
            QString::fromLatin1(PanelProcess::kDemoPassword), true, false);
        ASSERT_TRUE(drive(login));
        ASSERT_TRUE(graph->user().state().isLoggedIn);

        shell = std::make_unique<Application>(
            ShellContext {graph->globalState(), graph->controller(), graph->clock(), graph->layoutViews(),
                graph->systemColours(), graph->panelConfig(), graph->user(), graph->shellFacilities(),
                graph->runFacilities(), fatalPresenter, nullptr, nullptr, {}, {}, nullptr, graph.get(),
                &graph->panelStorage()},
            pages);
        shell->window().setMinimumSize(0, 0);
        shell->show();
        ASSERT_NO_FATAL_FAILURE(resizeTo(1040));
        ASSERT_TRUE(until([&] { return shell->hasHomePage(); }));
    }

    void TearDown() override
    {
        // The panel is shared by the suite: a password changed by a case is changed back.
        if (passwordChanged) {
            const std::string auth = s_panel->login(PanelProcess::kDemoEmail, kNewPassword.toStdString());
            const auto answer = s_panel->postForm("/api/v1/user/changePassword",
                {{"old_password", kNewPassword.toStdString()}, {"new_password", PanelProcess::kDemoPassword}},
                auth);
            EXPECT_EQ(answer.status, 200) << answer.body;
        }
        shell.reset();
        if (graph) {
            graph->globalState().stopUpdateTasks();
            auto closing = graph->globalState().coreService().destroy();
            EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isReady(); }, 5000));
            clock.advance(1h);
            for (int turn = 0; turn < 5; ++turn) {
                QThreadPool::globalInstance()->waitForDone(5000);
                QTest::qWait(10);
            }
        }
        graph.reset();
        services.reset();
    }

    template <typename T> bool drive(QCoro::Task<T> &task)
    {
        return async::testing::driveUntil(
            clock, [&] { return task.isReady(); }, 60s);
    }

    // As the user presses a button: the one of that text that lies under the pointer (a page's own
    // button of the same text may wait under a question's scrim). The panel's notice
    // may pop up over it (the account's notices arrive on their own time); the user reads it and
    // confirms it first.
    void press(const QString &text)
    {
        const auto onTop = [this](QAbstractButton *button) {
            QWidget *under = window().childAt(button->mapTo(&window(), button->rect().center()));
            return under == button || button->isAncestorOf(under);
        };
        QAbstractButton *button = nullptr;
        ASSERT_TRUE(until([&] {
            auto *notice = shownIn<QAbstractButton>(window(), QStringLiteral("noticePopupConfirm"));
            if (notice != nullptr && onTop(notice)) {
                clickCentre(notice);
                return false;
            }
            button = nullptr;
            for (auto *shown : window().findChildren<QAbstractButton *>()) {
                if (shown->isVisible() && shown->isEnabled() && shown->text() == text && onTop(shown)) {
                    button = shown;
                }
            }
            return button != nullptr;
        })) << text.toStdString();
        clickCentre(button);
    }

    // Runs the event loop, and virtual time in small steps, until the condition holds. Each step
    // costs real time, the more so with other suites beside this one on the same cores, so the
    // real-time limit leaves room for a loaded machine; a condition that holds ends it at once.
    bool until(const std::function<bool()> &condition, int virtualStepMs = 10, int limitMs = 60000)
    {
        return QTest::qWaitFor(
            [&] {
                clock.advance(std::chrono::milliseconds(virtualStepMs));
                return condition();
            },
            limitMs);
    }

    QWidget &window() { return shell->window(); }
    state::RunTimeStates &runTime() { return graph->root().runTimeStates(); }
    PageLabel currentPage() { return runTime().currentPageLabelProvider().value(); }

    void resizeTo(int width, int height = 720)
    {
        shell->window().resize(width, height);
        ASSERT_TRUE(until([&] { return runTime().viewSizeProvider().value() == QSizeF(width, height); }));
        if (!shell->hasHomePage()) {
            return;
        }
        ASSERT_TRUE(until([&] {
            const bool mobile = width <= 600;
            return shell->homePage().sidebar()->sidebar()->isVisible() != mobile
                && shell->homePage().bottomBar()->isVisible() == mobile;
        }));
    }

    void editApp(const std::function<void(model::AppSettingProps &)> &change)
    {
        auto &setting = graph->root().configStates().appSettingProvider();
        model::AppSettingProps next = setting.value();
        change(next);
        setting.set(next);
    }

    void editTheme(const std::function<void(model::ThemeProps &)> &change)
    {
        auto &setting = graph->root().configStates().themeSettingProvider();
        model::ThemeProps next = setting.value();
        change(next);
        setting.set(next);
    }

    QList<PageLabel> railPages() const
    {
        QList<PageLabel> shown;
        for (NavigationDestination *destination : shell->homePage().sidebar()->destinations()) {
            shown << destination->page();
        }
        return shown;
    }

    QAbstractButton *shownButton(const QString &text)
    {
        for (auto *button : window().findChildren<QAbstractButton *>()) {
            if (button->isVisible() && button->isEnabled() && button->text() == text) {
                return button;
            }
        }
        return nullptr;
    }

    // The page's destination in the rail, pressed; whatever it shows is the caller's to check.
    void pressInTheRail(PageLabel page)
    {
        NavigationDestination *target = nullptr;
        for (NavigationDestination *destination : shell->homePage().sidebar()->destinations()) {
            target = destination->page() == page ? destination : target;
        }
        ASSERT_NE(target, nullptr) << model::enumName(page);
        ASSERT_TRUE(until([&] { return target->isVisible(); }));
        clickCentre(target);
    }

    // As the user chooses a page: its destination in the rail.
    void choose(PageLabel page)
    {
        ASSERT_NO_FATAL_FAILURE(pressInTheRail(page));
        ASSERT_TRUE(until([&] {
            QWidget *built = shell->homePage().pageArea()->builtPage(page);
            return currentPage() == page && built != nullptr && built->isVisible();
        }));
    }

    // The account page, then its tickets: the list as it shows once loaded.
    void openMyTickets(panel::TicketListPage *&list)
    {
        ASSERT_NO_FATAL_FAILURE(choose(PageLabel::account));
        panel::V2boardAccountView *account = nullptr;
        ASSERT_TRUE(until([&] {
            account = shownIn<panel::V2boardAccountView>(window());
            return account != nullptr && account->entryItem(panel::AccountEntry::myTickets) != nullptr
                && account->entryItem(panel::AccountEntry::myTickets)->isVisible();
        }));
        account->entryItem(panel::AccountEntry::myTickets)->click();
        ASSERT_TRUE(until([&] {
            list = shownIn<panel::TicketListPage>(window());
            return list != nullptr && list->shownState() == QStringLiteral("list");
        })) << (list != nullptr ? list->shownState().toStdString() : std::string("no list"));
    }

    // The account page, its tickets, the open ticket; the reply typed into its field.
    void openTicketReply(QPointer<panel::TicketDetailPage> &ticket)
    {
        panel::TicketListPage *list = nullptr;
        ASSERT_NO_FATAL_FAILURE(openMyTickets(list));
        ASSERT_NO_FATAL_FAILURE(replyOnTheOpenTicket(list, ticket));
    }

    // On the tickets shown: the open ticket; the reply typed into its field.
    void replyOnTheOpenTicket(panel::TicketListPage *list, QPointer<panel::TicketDetailPage> &ticket)
    {
        panel::TicketCard *open = nullptr;
        for (panel::TicketCard *card : list->cards()) {
            open = open == nullptr && card->ticket().status == 0 ? card : open;
        }
        ASSERT_NE(open, nullptr) << "the demo account has an open ticket";
        ASSERT_TRUE(until([&] { return open->isVisible(); }));
        clickCentre(open);
        ASSERT_TRUE(until([&] {
            ticket = shownIn<panel::TicketDetailPage>(window());
            return ticket != nullptr && ticket->shownState() == QStringLiteral("conversation")
                && ticket->replyBar()->isVisible();
        }));
        ticket->replyField()->editor()->setFocus();
        QTest::keyClicks(ticket->replyField()->editor(), kReply);
        ASSERT_EQ(ticket->replyField()->text(), kReply);
    }

    // The account page, its tickets (unless they show), their +; the text typed into the new
    // ticket's subject.
    void typeANewTicket(QPointer<QWidget> &form, const QString &subject)
    {
        if (shownIn<QAbstractButton>(window(), QStringLiteral("ticketsAdd")) == nullptr) {
            panel::TicketListPage *list = nullptr;
            ASSERT_NO_FATAL_FAILURE(openMyTickets(list));
        }
        QAbstractButton *add = nullptr;
        ASSERT_TRUE(until([&] {
            return (add = shownIn<QAbstractButton>(window(), QStringLiteral("ticketsAdd"))) != nullptr;
        }));
        clickCentre(add);
        panel::TicketCreatePage *page = nullptr;
        ASSERT_TRUE(until([&] { return (page = shownIn<panel::TicketCreatePage>(window())) != nullptr; }));
        form = page;
        page->subjectField()->editor()->setFocus();
        QTest::keyClicks(page->subjectField()->editor(), subject);
    }

    void toTrayAndBack(const std::function<void()> &bringBack)
    {
        clickCentre(shell->header().findChild<QAbstractButton *>(QStringLiteral("close")));
        ASSERT_TRUE(until([&] { return !window().isVisible(); }));
        // Long enough for the hidden window to let go of all it lets go of.
        clock.advance(Application::releaseDelay);
        for (int minute = 0; minute < 5; ++minute) {
            clock.advance(1min);
            QCoreApplication::processEvents();
        }
        bringBack();
        ASSERT_TRUE(until([&] { return window().isVisible(); }));
    }

    static i18n::AppLocalizations texts() { return i18n::appLocalizations(); }

    // The message shown whose text holds this, or null.
    QLabel *shownMessage(const QString &text)
    {
        for (QLabel *label : window().findChildren<QLabel *>(QStringLiteral("messageText"))) {
            if (label->isVisible() && label->text().contains(text)) {
                return label;
            }
        }
        return nullptr;
    }

    bool signedIn() { return graph->user().state().isLoggedIn && shell->hasHomePage(); }

    // The account page's own sign-out: its button, and Confirm on its question.
    void signOut()
    {
        ASSERT_NO_FATAL_FAILURE(choose(PageLabel::account));
        panel::V2boardAccountView *account = nullptr;
        ASSERT_TRUE(until([&] {
            account = shownIn<panel::V2boardAccountView>(window());
            return account != nullptr && account->logoutButton()->isVisible();
        }));
        // The account page scrolls: a press there reaches the button through the screen, so it is
        // pressed as a user would, once it shows under the pointer (a question's closing fade or a
        // scrolled page would take it otherwise).
        ASSERT_TRUE(vantrel::test::clickAsUser(account->logoutButton(), 10000))
            << "the sign-out button shows";
        ASSERT_TRUE(until([&] { return shownMessage(texts().logoutConfirmContent()) != nullptr; }));
        clickCentre(shownButton(texts().confirm()));
    }

    // The panel ends the session (its clock moves past the session's life); the account page's own
    // refresh then meets it as it fetches the subscription.
    void sessionEndsOnTheAccountPagesRefresh()
    {
        s_panel->advanceClock(60LL * 24 * 3600);
        ASSERT_NO_FATAL_FAILURE(refreshOnTheAccountPage());
    }

    // The account page's refresh, pressed as the user presses it.
    void refreshOnTheAccountPage()
    {
        ASSERT_NO_FATAL_FAILURE(choose(PageLabel::account));
        QAbstractButton *refresh = nullptr;
        ASSERT_TRUE(until([&] {
            refresh = shownIn<QAbstractButton>(window(), QStringLiteral("panelRefreshAction"));
            return refresh != nullptr && refresh->isEnabled();
        }));
        clickCentre(refresh);
    }

    // The account page's change-of-password page, opened as the user opens it.
    void openChangePassword(QPointer<panel::ChangePasswordPage> &change)
    {
        ASSERT_NO_FATAL_FAILURE(choose(PageLabel::account));
        panel::V2boardAccountView *account = nullptr;
        ASSERT_TRUE(until([&] {
            account = shownIn<panel::V2boardAccountView>(window());
            return account != nullptr && account->entryItem(panel::AccountEntry::changePassword) != nullptr
                && account->entryItem(panel::AccountEntry::changePassword)->isVisible();
        }));
        account->entryItem(panel::AccountEntry::changePassword)->click();
        ASSERT_TRUE(
            until([&] { return (change = shownIn<panel::ChangePasswordPage>(window())) != nullptr; }));
    }

    // The account page's change of password, sent as the user sends it; the panel accepts it.
    void changeThePassword()
    {
        QPointer<panel::ChangePasswordPage> change;
        ASSERT_NO_FATAL_FAILURE(openChangePassword(change));
        QTest::keyClicks(change->currentField()->editor(), QString::fromLatin1(PanelProcess::kDemoPassword));
        QTest::keyClicks(change->newField()->editor(), kNewPassword);
        QTest::keyClicks(change->confirmField()->editor(), kNewPassword);
        passwordChanged = true;
        clickCentre(change->submitButton());
    }

    // The tray's Exit, as its menu offers it.
    void exitFromTheTray()
    {
        graph->controller().updateTray(true);
        QAction *exit = nullptr;
        for (QAction *action : shell->trayManager().tray().menu()->actions()) {
            exit = action->text() == texts().exit() ? action : exit;
        }
        ASSERT_NE(exit, nullptr);
        exit->trigger();
    }

    // The dashboard's Options, then one of its cards.
    void openDrawerCard(const QString &card)
    {
        ASSERT_NO_FATAL_FAILURE(choose(PageLabel::dashboard));
        dashboard::DashboardView *dashboard = shownIn<dashboard::DashboardView>(window());
        ASSERT_NE(dashboard, nullptr);
        QAbstractButton *options = nullptr;
        ASSERT_TRUE(until([&] {
            return (options = shownIn<QAbstractButton>(window(), QStringLiteral("optionsButton"))) != nullptr;
        }));
        clickCentre(options);
        ASSERT_TRUE(
            until([&] { return dashboard->drawer() != nullptr && dashboard->drawer()->isVisible(); }));
        clickCentre(dashboard->drawer()->card(card));
    }

    // The dashboard's Options, Override script, Add; a title and a line typed into the new script.
    void openDashboardEditor(QPointer<editor::EditorPage> &scriptEditor)
    {
        ASSERT_NO_FATAL_FAILURE(openDrawerCard(QStringLiteral("scriptsCard")));
        ASSERT_NO_FATAL_FAILURE(typeANewScript(scriptEditor));
    }

    // On the scripts page shown: Add, then a title and a line typed into the new script.
    void typeANewScript(QPointer<editor::EditorPage> &scriptEditor)
    {
        editor::ScriptsView *scripts = nullptr;
        ASSERT_TRUE(until([&] { return (scripts = shownIn<editor::ScriptsView>(window())) != nullptr; }));
        clickCentre(scripts->mainButton());
        ASSERT_TRUE(until([&] {
            return (scriptEditor = shownIn<editor::EditorPage>(window(), QStringLiteral("scriptEditor")))
                != nullptr;
        }));
        QTest::keyClicks(scriptEditor->titleField(), kTitle);
        scriptEditor->editor()->setFocus();
        QTest::keyClicks(scriptEditor->editor(), kLine);
        ASSERT_TRUE(scriptEditor->isChanged());
    }

    auto scripts() { return graph->root().configStates().scriptsProvider().value(); }

    // The ticket's messages as the panel holds them.
    std::vector<std::string> messagesOnThePanel(qint64 ticketId)
    {
        const std::string auth = s_panel->login();
        const auto answer = s_panel->get("/api/v1/user/ticket/fetch?id=" + std::to_string(ticketId), auth);
        std::vector<std::string> messages;
        const auto body = answer.json();
        if (body.is_object() && body.contains("data") && body["data"].contains("message")) {
            for (const auto &message : body["data"]["message"]) {
                messages.push_back(message.value("message", std::string()));
            }
        }
        return messages;
    }

    void shoot(const QString &name)
    {
        EXPECT_FALSE(vantrel::test::saveWidgetShot(window(), name + QStringLiteral("-light")).isEmpty());
        const model::ThemeProps before = graph->root().configStates().themeSettingProvider().value();
        editTheme([](model::ThemeProps &theme) { theme.themeMode = model::ThemeMode::dark; });
        QCoreApplication::processEvents();
        EXPECT_FALSE(vantrel::test::saveWidgetShot(window(), name + QStringLiteral("-dark")).isEmpty());
        editTheme([&](model::ThemeProps &theme) { theme = before; });
        QCoreApplication::processEvents();
    }

    // A road away and back again; it ends where it began: the window wide, shown, in English,
    // on the account page.
    struct Road {
        const char *name;
        std::function<void()> take;
    };

    QList<Road> roads()
    {
        return {
            {"another page chosen, then the account page again",
                [this] {
                    choose(PageLabel::dashboard);
                    choose(PageLabel::account);
                }},
            {"a setting takes a page out of the navigation and back while another page shows",
                [this] {
                    choose(PageLabel::connections);
                    editApp([](model::AppSettingProps &settings) { settings.openConnections = false; });
                    ASSERT_TRUE(until([&] { return !railPages().contains(PageLabel::connections); }));
                    editApp([](model::AppSettingProps &settings) { settings.openConnections = true; });
                    ASSERT_TRUE(until([&] { return railPages().contains(PageLabel::connections); }));
                    choose(PageLabel::account);
                }},
            {"the window narrowed and widened again",
                [this] {
                    resizeTo(480);
                    resizeTo(1040);
                }},
            {"the language changed live and back",
                [this] {
                    const auto before = graph->root().configStates().appSettingProvider().value().locale;
                    const QString english = i18n::appLocalizations().cancel();
                    editApp([](model::AppSettingProps &settings) { settings.locale = QStringLiteral("ru"); });
                    ASSERT_TRUE(until([&] { return i18n::appLocalizations().cancel() != english; }));
                    editApp([&](model::AppSettingProps &settings) { settings.locale = before; });
                    ASSERT_TRUE(until([&] { return i18n::appLocalizations().cancel() == english; }));
                }},
            {"the theme changed live and back",
                [this] {
                    const model::ThemeProps before
                        = graph->root().configStates().themeSettingProvider().value();
                    editTheme([](model::ThemeProps &theme) {
                        theme.themeMode = model::ThemeMode::dark;
                        theme.primaryColor = 0xFF795548;
                    });
                    QCoreApplication::processEvents();
                    editTheme([&](model::ThemeProps &theme) { theme = before; });
                    QCoreApplication::processEvents();
                }},
            {"the window to the tray and back by the tray's Show",
                [this] {
                    toTrayAndBack([&] {
                        graph->controller().updateTray(true);
                        for (QAction *action : shell->trayManager().tray().menu()->actions()) {
                            if (action->text() == i18n::appLocalizations().show()) {
                                action->trigger();
                            }
                        }
                    });
                }},
            {"the window to the tray and back by a second start",
                [this] {
                    QTemporaryDir home;
                    const platform::AppPath lockPaths(home.path());
                    platform::SingleInstanceLock lock(lockPaths);
                    ASSERT_TRUE(lock.acquire());
                    shell->followSecondStarts(lock);
                    QProcess second;
                    toTrayAndBack([&] {
                        second.start(
                            QStringLiteral(VANTREL_BIN_DIR "/platform_desktop_instance"), {home.path()});
                    });
                    ASSERT_TRUE(until([&] { return second.state() == QProcess::NotRunning; }));
                }},
        };
    }

    static inline std::unique_ptr<PanelProcess> s_panel;
    vantrel::test::TempDataDir data;
    platform::AppPath paths;
    async::VirtualClock clock;
    PageTable pages;
    std::unique_ptr<app::AppServices> services;
    std::unique_ptr<app::ClientGraph> graph;
    std::function<QCoro::Task<void>(QString)> fatalPresenter;
    std::vector<int> exitCodes;
    bool passwordChanged = false;
    std::unique_ptr<Application> shell;
};

} // namespace vantrel::ui::shell::test
