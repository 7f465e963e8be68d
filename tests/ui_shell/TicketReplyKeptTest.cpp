// Nothing the user typed goes unasked, on the panel's pages: a reply typed into a ticket's
// conversation (the account page, its tickets, one ticket) taken down every road that changes what
// the window holds. The client is built as the program builds it: its graph on virtual time with
// the stand-in core, the stand-in panel's demo account signed in, and the window over them with
// the real account page.
#include "../corelink/CoreLinkFixture.h"
#include "PanelProcess.h"

#include "../async/AsyncTestSupport.h"
#include "app/AppServices.h"
#include "app/ClientGraph.h"
#include "async/VirtualClock.h"
#include "i18n/AppLocalizations.h"
#include "panel/routing/RaceClientFactory.h"
#include "platform/AppPath.h"
#include "platform/desktop/SingleInstanceLock.h"
#include "platform/look/PlatformLook.h"
#include "support/TempDataDir.h"
#include "support/WidgetShot.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/panel/account/AccountMenu.h"
#include "ui/panel/account/AccountPage.h"
#include "ui/panel/account/AccountParts.h"
#include "ui/panel/support/TicketDetailPage.h"
#include "ui/panel/support/TicketListPage.h"
#include "ui/panel/support/TicketParts.h"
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
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel::ui::shell::test {
namespace {

using namespace std::chrono_literals;
using model::PageLabel;
using PanelProcess = ::vantrel::panel::test::PanelProcess;

const QString kReply = QStringLiteral("It is slow again tonight, typed and not sent");

template <typename T> T *shownIn(QWidget &window, const QString &name = QString())
{
    for (T *widget : window.findChildren<T *>(name)) {
        if (widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

void clickCentre(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

int unusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

class NothingTypedIsDropped : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<PanelProcess>(); }
    static void TearDownTestSuite() { s_panel.reset(); }

    NothingTypedIsDropped()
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

    // Runs the event loop, and virtual time in small steps, until the condition holds.
    bool until(const std::function<bool()> &condition, int virtualStepMs = 10, int limitMs = 15000)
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

    // As the user chooses a page: its destination in the rail.
    void choose(PageLabel page)
    {
        NavigationDestination *target = nullptr;
        for (NavigationDestination *destination : shell->homePage().sidebar()->destinations()) {
            target = destination->page() == page ? destination : target;
        }
        ASSERT_NE(target, nullptr) << model::enumName(page);
        ASSERT_TRUE(until([&] { return target->isVisible(); }));
        clickCentre(target);
        ASSERT_TRUE(until([&] {
            QWidget *built = shell->homePage().pageArea()->builtPage(page);
            return currentPage() == page && built != nullptr && built->isVisible();
        }));
    }

    // The account page, its tickets, the open ticket; the reply typed into its field.
    void openTicketReply(QPointer<panel::TicketDetailPage> &ticket)
    {
        ASSERT_NO_FATAL_FAILURE(choose(PageLabel::account));
        panel::V2boardAccountView *account = nullptr;
        ASSERT_TRUE(until([&] {
            account = shownIn<panel::V2boardAccountView>(window());
            return account != nullptr && account->entryItem(panel::AccountEntry::myTickets) != nullptr
                && account->entryItem(panel::AccountEntry::myTickets)->isVisible();
        }));
        account->entryItem(panel::AccountEntry::myTickets)->click();
        panel::TicketListPage *list = nullptr;
        ASSERT_TRUE(until([&] {
            list = shownIn<panel::TicketListPage>(window());
            return list != nullptr && list->shownState() == QStringLiteral("list");
        })) << (list != nullptr ? list->shownState().toStdString() : std::string("no list"));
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
    std::unique_ptr<Application> shell;
};

TEST_F(NothingTypedIsDropped, ATicketReplyTypedOnTheAccountPageStaysOnEveryRoad)
{
    QPointer<panel::TicketDetailPage> ticket;
    ASSERT_NO_FATAL_FAILURE(openTicketReply(ticket));
    for (const Road &road : roads()) {
        SCOPED_TRACE(road.name);
        ASSERT_NO_FATAL_FAILURE(road.take());
        ASSERT_FALSE(ticket.isNull()) << "the ticket's conversation went";
        ASSERT_TRUE(until([&] { return ticket->isVisible(); })) << "the conversation is where it was left";
        EXPECT_EQ(ticket->replyField()->text(), kReply);
    }
}

// Signing out takes every page and what is open over them: the reply left on the ticket is asked
// about first, over the ticket. Cancel keeps the reply, the ticket and the session; Send sends the
// reply, then the sign-out goes on.
TEST_F(NothingTypedIsDropped, SigningOutAsksAboutTheTicketReplyAndCancelStays)
{
    QPointer<panel::TicketDetailPage> ticket;
    ASSERT_NO_FATAL_FAILURE(openTicketReply(ticket));
    const auto &texts = i18n::appLocalizations();
    QPointer<panel::V2boardAccountView> account = shownIn<panel::V2boardAccountView>(window());
    ASSERT_FALSE(account.isNull());
    const auto question = [&]() -> QLabel * {
        QLabel *text = shownIn<QLabel>(window(), QStringLiteral("messageText"));
        return text != nullptr && text->text() == texts.saveChanges() ? text : nullptr;
    };
    // The account page's own sign-out, as its button starts it, confirmed.
    const auto signOut = [&] {
        account->logoutButton()->click();
        ASSERT_TRUE(until([&] {
            QLabel *text = shownIn<QLabel>(window(), QStringLiteral("messageText"));
            return text != nullptr && text->text() == texts.logoutConfirmContent();
        }));
        clickCentre(shownButton(texts.confirm()));
    };

    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_TRUE(until([&] { return question() != nullptr; })) << "the ticket asks before it goes";
    EXPECT_FALSE(
        vantrel::test::saveWidgetShot(window(), QStringLiteral("sign-out-asks-ticket-reply")).isEmpty());
    clickCentre(shownButton(texts.cancel()));
    ASSERT_TRUE(until([&] { return question() == nullptr; }));
    // Long enough for a sign-out that went on to have ended.
    ASSERT_FALSE(until([&] { return !graph->user().state().isLoggedIn || ticket.isNull(); }, 50, 2000));
    ASSERT_TRUE(until([&] { return ticket->isVisible(); }));
    EXPECT_EQ(ticket->replyField()->text(), kReply);

    const qsizetype before = ticket->messageView()->messages().size();
    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_TRUE(until([&] { return question() != nullptr; }));
    clickCentre(shownButton(texts.send()));
    ASSERT_TRUE(
        until([&] { return ticket.isNull() || ticket->messageView()->messages().size() > before; }, 50))
        << "the reply is sent first";
    if (!ticket.isNull()) {
        EXPECT_EQ(ticket->messageView()->messages().last().message, kReply);
    }
    ASSERT_TRUE(until([&] { return !graph->user().state().isLoggedIn; }, 50)) << "then the sign-out goes on";
}

} // namespace
} // namespace vantrel::ui::shell::test
