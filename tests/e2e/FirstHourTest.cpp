// A new user's first hour, scripted: the real client with a fresh data folder, the stand-in
// core it starts itself, and the stand-in panel on a free port. The test drives the window with
// the mouse and keyboard and reads what it shows; every wait is on a condition with a limit, and
// nothing sleeps.

#include "i18n/AppLocalizations.h"
#include "main/ClientRun.h"
#include "panel/api/PanelTestServers.h"
#include "platform/desktop/TerminationSignals.h"
#include "platform/desktop/WindowExtManager.h"
#include "standin_core/Curl.h"
#include "support/TempDataDir.h"
#include "support/WidgetShot.h"
#include "ui/connections/ConnectionsView.h"
#include "ui/dashboard/BigStartButton.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/dashboard/NodeSelectTile.h"
#include "ui/kit/controls/Fab.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/overlay/OptionsDialog.h"
#include "ui/panel/account/AccountPage.h"
#include "ui/panel/account/V2boardInfoCard.h"
#include "ui/panel/auth/AuthControls.h"
#include "ui/panel/auth/V2boardLoginPage.h"
#include "ui/panel/auth/V2boardStartupPage.h"
#include "ui/panel/commerce/PanelPaymentMethodSelector.h"
#include "ui/panel/commerce/PlanCard.h"
#include "ui/panel/commerce/PurchaseSheet.h"
#include "ui/panel/commerce/ShopPage.h"
#include "ui/proxies/DelayTestButton.h"
#include "ui/proxies/ProxiesTabView.h"
#include "ui/proxies/ProxiesView.h"
#include "ui/proxies/ProxyCardGrid.h"
#include "ui/shell/AppSidebarContainer.h"
#include "ui/shell/Application.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/NavigationDestination.h"
#include "ui/shell/PageArea.h"
#include "ui/shell/tray/Tray.h"
#include "ui/shell/tray/TrayManager.h"
#include "ui/tools/ToolsView.h"

#include <gtest/gtest.h>

#include "ui/kit/overlay/OverlayRoute.h"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <QtConcurrent>

#include <unistd.h>

namespace vantrel::e2e::test {
namespace {

using namespace Qt::StringLiterals;
using model::PageLabel;
using ui::panel::V2boardLoginPage;
using ui::panel::V2boardStartupPage;

// Generous, for the sanitized build; a wait ends as soon as its condition holds.
constexpr int kStepLimitMs = 40000;
// The user's own profile, made before the first sign-in; the panel's managed one comes beside it.
const QString kOwnProfileId = u"1700000000000"_s;
const QString kOwnProfileLabel = u"My own"_s;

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

// The visible widgets of a kind, in every window of the application.
template <typename T> QList<T *> visibleOf()
{
    QList<T *> found;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *typed = qobject_cast<T *>(widget); typed != nullptr && widget->isVisible()) {
            found << typed;
        }
    }
    return found;
}

template <typename T> T *visibleOne()
{
    const QList<T *> found = visibleOf<T>();
    return found.isEmpty() ? nullptr : found.front();
}

QAbstractButton *visibleButton(const QString &text)
{
    for (QAbstractButton *button : visibleOf<QAbstractButton>()) {
        if (button->text() == text && button->isEnabled()) {
            return button;
        }
    }
    return nullptr;
}

// Receives what the client hands to the system's browser.
class BrowserStandin final : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

// A loopback HTTP server that holds each request until told to answer it, so that the
// connection stays open while the client is looked at.
class HeldServer final : public QObject {
public:
    HeldServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_held << socket;
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    bool holdsOne() const { return !m_held.isEmpty(); }

    void answerAll()
    {
        for (const QPointer<QTcpSocket> &socket : std::as_const(m_held)) {
            if (socket) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                socket->disconnectFromHost();
            }
        }
        m_held.clear();
    }

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_held;
};

class FirstHourTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        QDesktopServices::setUrlHandler(u"http"_s, &browser, "open");
        QDesktopServices::setUrlHandler(u"https"_s, &browser, "open");
        panelServer = std::make_unique<panel::test::StandinPanel>(u"v2board"_s);
        ASSERT_NE(panelServer->port(), 0) << "the stand-in panel did not start";
    }

    void TearDown() override
    {
        if (exitCode < 0 && client) {
            client->graph().requestExit(0);
            [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return exitCode >= 0; }, kStepLimitMs);
        }
        client.reset();
        QDesktopServices::unsetUrlHandler(u"http"_s);
        QDesktopServices::unsetUrlHandler(u"https"_s);
    }

    // The client's stored state before its first start: the pages a user turns on for the walk
    // (the proxies, profiles and connections pages are off in a fresh configuration and no
    // settings row offers them) and one profile of the user's own.
    void seedPreferences()
    {
        const QJsonObject own {{u"id"_s, kOwnProfileId}, {u"label"_s, kOwnProfileLabel},
            {u"autoUpdateDuration"_s, 86400000000LL}, {u"autoUpdate"_s, false}};
        const QJsonObject config {{u"appSetting"_s,
                                      QJsonObject {{u"openProxies"_s, true}, {u"openProfiles"_s, true},
                                          {u"openConnections"_s, true}}},
            {u"profiles"_s, QJsonArray {own}}};
        const QJsonObject preferences {
            {u"config"_s, QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))}};
        ASSERT_TRUE(data.write(u"Dorvik/shared_preferences.json"_s, QJsonDocument(preferences).toJson()));
        ASSERT_TRUE(data.write(u"Dorvik/profiles/"_s + kOwnProfileId + u".yaml"_s,
            "proxies: []\nproxy-groups: []\nrules:\n  - MATCH,DIRECT\n"));
    }

    void startClient()
    {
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

    ui::shell::MainWindow &window() { return client->shell()->window(); }
    state::StateRoot &root() { return client->graph().root(); }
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

    // Steps 1 and 2: the start-up page, a refused password, then the demo account's home page.
    void signInAsNewUser()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return startupPage() != nullptr; }, kStepLimitMs));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return loginPage() != nullptr && loginPage()->status().configLoaded; }, kStepLimitMs));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window().windowTitle() == u"Vantrel Demo"_s; }, kStepLimitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !childCores().isEmpty(); }, kStepLimitMs))
            << "the client starts its core on its own";
        shot("1_sign_in");

        recordSnackBars();
        signIn(u"not-the-password"_s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return snacks.contains(u"邮箱或密码错误"_s); }, kStepLimitMs))
            << snacks.join(u" | "_s).toStdString();
        EXPECT_FALSE(startupPage()->showsHome());
        signIn(panel::test::StandinPanel::demoPassword());
        ASSERT_TRUE(QTest::qWaitFor([&] { return startupPage()->showsHome(); }, kStepLimitMs))
            << snacks.join(u" | "_s).toStdString();
    }

    // Step 3: the panel's managed profile arrives beside the user's own and is applied.
    void waitForManagedProfile()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return root().configStates().profilesProvider().ref().size() == 2; }, kStepLimitMs))
            << "the managed profile never came";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto current = root().configStates().currentProfileIdProvider().value();
                return current && *current != kOwnProfileId
                    && !root().runTimeStates().groupsProvider().ref().isEmpty();
            },
            kStepLimitMs))
            << "the managed profile's groups never reached the core";
    }

    ui::dashboard::DashboardView *dashboard() { return window().findChild<ui::dashboard::DashboardView *>(); }

    // Clicks the navigation's entry of a page and waits until the page shows.
    void goTo(PageLabel page)
    {
        ui::shell::NavigationDestination *target = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                target = nullptr;
                for (auto *destination : visibleOf<ui::shell::NavigationDestination>()) {
                    if (destination->page() == page) {
                        target = destination;
                    }
                }
                return target != nullptr;
            },
            kStepLimitMs))
            << "the navigation offers no " << model::enumName(page);
        QTest::mouseClick(target, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return root().runTimeStates().currentPageLabelProvider().value() == page; }, kStepLimitMs));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                ui::shell::PageArea *area = client->shell()->homePage().pageArea();
                QWidget *built = area->builtPage(page);
                return built != nullptr && built->isVisible() && !area->isSliding();
            },
            kStepLimitMs));
    }

    template <typename T> T *onPage(PageLabel page)
    {
        QWidget *built = client->shell()->homePage().pageArea()->builtPage(page);
        return built == nullptr                   ? nullptr
            : qobject_cast<T *>(built) != nullptr ? qobject_cast<T *>(built)
                                                  : built->findChild<T *>();
    }

    // Confirms the message dialog that is showing now.
    void confirmDialog()
    {
        QAbstractButton *confirm = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (confirm = visibleButton(i18n::appLocalizations().confirm())) != nullptr; },
            kStepLimitMs))
            << "no dialog asks to confirm";
        QTest::mouseClick(confirm, Qt::LeftButton);
    }

    QMenu *trayMenu() { return client->shell()->trayManager().tray().menu(); }

    QAction *trayAction(const QString &text)
    {
        QAction *found = nullptr;
        [[maybe_unused]] const bool offered = QTest::qWaitFor(
            [&] {
                for (QAction *action : trayMenu()->actions()) {
                    if (action->text() == text) {
                        found = action;
                    }
                }
                return found != nullptr;
            },
            kStepLimitMs);
        return found;
    }

    void shot(const char *name)
    {
        QCoreApplication::processEvents();
        vantrel::test::saveWidgetShot(window(), QString::fromLatin1(name));
    }

    vantrel::test::TempDataDir data;
    std::unique_ptr<panel::test::StandinPanel> panelServer;
    std::unique_ptr<client::ClientRun> client;
    BrowserStandin browser;
    int exitCode = -1;
    QObject recorder;
    QStringList snacks;
};

TEST_F(FirstHourTest, ANewUserSignsInUsesTheProxyBuysAPlanAndLeaves)
{
    seedPreferences();
    startClient();
    signInAsNewUser();
    shot("2_home");

    // 3. The managed profile is applied and the dashboard shows its node tile.
    waitForManagedProfile();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dashboard() != nullptr && dashboard()->isVisible(); }, kStepLimitMs));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !dashboard()->nodeTile()->nodeLine().isEmpty(); }, kStepLimitMs));
    shot("3_dashboard");

    // 4. Start from the tray: a request through the core's mixed port to a loopback server shows
    // on the connections page while it is open, and the traffic figures move.
    QAction *start = trayAction(i18n::appLocalizations().start());
    ASSERT_NE(start, nullptr) << "the tray offers no start";
    start->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return root().runTimeStates().runTimeProvider().value().has_value(); }, kStepLimitMs));
    goTo(PageLabel::connections);
    auto *connections = onPage<ui::connections::ConnectionsView>(PageLabel::connections);
    ASSERT_NE(connections, nullptr);
    const qint64 mixedPort = root().configStates().patchClashConfigProvider().ref().mixedPort;
    HeldServer held;
    ASSERT_NE(held.port(), 0);
    // curl blocks on a worker while this thread keeps the client's event loop turning.
    auto fetching = QtConcurrent::run([&] {
        return standin::test::runCurl({"-sS", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "15",
            "--noproxy", "", "-x", "http://127.0.0.1:" + std::to_string(mixedPort),
            "http://127.0.0.1:" + std::to_string(held.port()) + "/first-hour"});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.holdsOne(); }, kStepLimitMs))
        << "nothing came through the mixed port " << mixedPort;
    const QString heldPort = QString::number(held.port());
    const auto listed = [&] {
        for (const model::TrackerInfo &info : connections->listState().trackerInfos) {
            if (info.metadata.destinationPort == heldPort) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(listed, 2000)) << "the open connection is not on the connections page";
    shot("4_connections");
    held.answerAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetching.isFinished(); }, kStepLimitMs));
    EXPECT_EQ(fetching.result().output, "200");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const model::Traffic total = root().runTimeStates().totalTrafficProvider().value();
            return total.up > 0 && total.down > 0;
        },
        kStepLimitMs))
        << "the traffic figures never moved";

    // 5. The proxies page: another proxy in the first group, which the core then reports chosen,
    // and a delay test that gives every card of the group its result.
    goTo(PageLabel::proxies);
    auto *proxies = onPage<ui::proxies::ProxiesView>(PageLabel::proxies);
    ASSERT_NE(proxies, nullptr);
    // The group whose tab shows first, as the user sees it.
    ui::proxies::ProxyCardGrid *grid = nullptr;
    ASSERT_TRUE(proxies->isTabStyle()) << "a fresh configuration shows the proxies as tabs";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (grid = proxies->tabView()->currentGrid()) != nullptr && grid->isVisible(); },
        kStepLimitMs));
    const model::Group group = grid->group();
    const auto reported = [&]() -> QString {
        for (const model::Group &now : root().runTimeStates().groupsProvider().value()) {
            if (now.name == group.name) {
                return now.now.value_or(QString());
            }
        }
        return {};
    };
    int target = -1;
    for (int i = 0; i < static_cast<int>(group.all.size()) && target < 0; ++i) {
        if (group.all[i].name != reported()) {
            target = i;
        }
    }
    ASSERT_GE(target, 0) << "the group " << group.name.toStdString() << " offers no other proxy";
    const QString wanted = group.all[target].name;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cardRect(target).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported() == wanted; }, kStepLimitMs))
        << "the core still reports " << reported().toStdString() << " chosen in " << group.name.toStdString()
        << ", not " << wanted.toStdString();
    QTest::mouseClick(proxies->testButton()->fab(), Qt::LeftButton);
    const QString testUrl = root().configStates().appSettingProvider().value().testUrl;
    QStringList untested;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            untested.clear();
            const auto &delays = root().runTimeStates().delayDataSourceProvider().ref();
            // A card for a group shows the delay of the proxy that group has chosen.
            QHash<QString, QString> chosen;
            for (const model::Group &each : root().runTimeStates().groupsProvider().value()) {
                chosen.insert(each.name, each.now.value_or(QString()));
            }
            for (const model::Proxy &proxy : group.all) {
                QString name = proxy.name;
                for (int depth = 0; depth < 8 && chosen.contains(name); ++depth) {
                    name = chosen.value(name);
                }
                bool found = false;
                for (auto byUrl = delays.cbegin(); byUrl != delays.cend() && !found; ++byUrl) {
                    found = byUrl.value().contains(name);
                }
                if (!found) {
                    untested << proxy.name;
                }
            }
            return untested.isEmpty() && !proxies->testButton()->isBusy();
        },
        kStepLimitMs))
        << "no delay for " << untested.join(u", "_s).toStdString() << " of " << group.name.toStdString()
        << " at " << testUrl.toStdString();
    shot("5_proxies");
    // The dashboard's tile now names the proxy chosen in the group the page showed.
    goTo(PageLabel::dashboard);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return dashboard()->nodeTile()->nodeLine().contains(wanted); }, kStepLimitMs))
        << "the tile reads \"" << dashboard()->nodeTile()->nodeLine().toStdString() << "\", not "
        << wanted.toStdString();

    // 6. The shop: the cheapest plan with the link method, paid on the stand-in's pay page.
    // The dashboard makes its account card again when its layout changes: found afresh each time.
    const auto accountCardTexts = [&]() -> std::optional<QStringList> {
        auto *card = window().findChild<ui::panel::V2boardInfoCard *>();
        if (card == nullptr || card->shownState() != u"content"_s) {
            return std::nullopt;
        }
        return card->shownTexts();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return accountCardTexts().has_value(); }, kStepLimitMs));
    const QStringList cardBefore = *accountCardTexts();
    goTo(PageLabel::shop);
    auto *shop = onPage<ui::panel::ShopPage>(PageLabel::shop);
    ASSERT_NE(shop, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shop->grid()->cards().isEmpty(); }, kStepLimitMs))
        << shop->shownState().toStdString();
    // The page loads the plans again when it opens and may remake its cards meanwhile, so the
    // cheapest card is looked up afresh for every press until the sheet shows.
    const auto cheapestCard = [&]() -> ui::panel::PlanCard * {
        ui::panel::PlanCard *cheapest = nullptr;
        qint64 lowest = std::numeric_limits<qint64>::max();
        for (ui::panel::PlanCard *plan : shop->grid()->cards()) {
            const auto &p = plan->plan();
            for (const auto &price : {p.monthPrice, p.quarterPrice, p.halfYearPrice, p.yearPrice,
                     p.twoYearPrice, p.threeYearPrice, p.onetimePrice}) {
                if (price && *price < lowest && !plan->isSoldOut()) {
                    lowest = *price;
                    cheapest = plan;
                }
            }
        }
        return cheapest;
    };
    ui::panel::PurchaseSheet *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if ((sheet = visibleOne<ui::panel::PurchaseSheet>()) != nullptr) {
                return true;
            }
            ui::panel::PlanCard *cheapest = cheapestCard();
            if (cheapest != nullptr && cheapest->buyButton()->isVisible()) {
                QTest::mouseClick(cheapest->buyButton(), Qt::LeftButton);
                [[maybe_unused]] const bool shown = QTest::qWaitFor(
                    [&] { return visibleOne<ui::panel::PurchaseSheet>() != nullptr; }, 3000);
            }
            return false;
        },
        kStepLimitMs))
        << "no purchase sheet opened; the shop shows " << shop->shownState().toStdString();
    QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sheet->step() == ui::panel::PaymentStep::selectMethod; }, kStepLimitMs))
        << sheet->errorText().value_or(QString()).toStdString();
    ui::panel::PaymentMethodTile *link = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto *tile : visibleOf<ui::panel::PaymentMethodTile>()) {
                if (tile->method().name == u"Online payment"_s) {
                    link = tile;
                }
            }
            return link != nullptr;
        },
        kStepLimitMs));
    QTest::mouseClick(link, Qt::LeftButton);
    const qsizetype openedBefore = browser.opened.size();
    QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.opened.size() > openedBefore; }, kStepLimitMs))
        << "the client opened no pay page; " << sheet->errorText().value_or(QString()).toStdString();
    shot("6_paying");
    const QUrl payPage = browser.opened.last();
    auto paying = QtConcurrent::run([&] {
        return standin::test::runCurl(
            {"-sS", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10", "--noproxy", "*",
                "--data-urlencode", "token=" + QUrlQuery(payPage).queryItemValue(u"token"_s).toStdString(),
                payPage.adjusted(QUrl::RemoveQuery).toString().toStdString()});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return paying.isFinished(); }, kStepLimitMs));
    ASSERT_EQ(paying.result().output, "200") << payPage.toString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->step() == ui::panel::PaymentStep::success; }, 40000))
        << sheet->resultMessage().value_or(QString()).toStdString();
    // As a user reads it: once the steps' cross-fade has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->isCrossFading(); }, kStepLimitMs));
    shot("6_paid");
    QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);
    // The sheet's route has left once its layer over the window is gone.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto layers = window().findChildren<ui::kit::OverlayLayer *>();
            return std::none_of(
                layers.begin(), layers.end(), [](const QWidget *layer) { return layer->isVisible(); });
        },
        kStepLimitMs));
    goTo(PageLabel::dashboard);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto texts = accountCardTexts();
            return texts && *texts != cardBefore;
        },
        kStepLimitMs))
        << "the account card still reads " << cardBefore.join(u" | "_s).toStdString();
    shot("6_new_expiry");
    // The dashboard, built again on the way back, keeps its TUN chip beside the mode bar.
    if (auto *button = window().findChild<ui::dashboard::BigStartButton *>(); button != nullptr) {
        const QWidget *modeBar = button->findChild<QWidget *>(u"modeBar"_s);
        ASSERT_NE(modeBar, nullptr);
        EXPECT_GT(button->tunChip()->x(), modeBar->geometry().right());
    }

    // 7. Sign out from the account page: the managed profile goes, the user's own stays, and the
    // sign-in page shows.
    goTo(PageLabel::account);
    auto *logout = window().findChild<QAbstractButton *>(u"accountLogoutButton"_s);
    ASSERT_NE(logout, nullptr);
    QTest::mouseClick(logout, Qt::LeftButton);
    confirmDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !startupPage()->showsHome(); }, kStepLimitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto &profiles = root().configStates().profilesProvider().ref();
            return profiles.size() == 1 && profiles.front().id == kOwnProfileId;
        },
        kStepLimitMs))
        << "the profiles after signing out are not the user's own alone";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return loginPage() != nullptr && loginPage()->isVisible(); }, kStepLimitMs));
    shot("7_signed_out");

    // 8. Exit from the tray menu: the core is gone within two seconds, the preferences read back.
    ASSERT_FALSE(childCores().isEmpty());
    const QList<QAction *> actions = trayMenu()->actions();
    ASSERT_FALSE(actions.isEmpty());
    actions.last()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exitCode >= 0; }, kStepLimitMs));
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return childCores().isEmpty(); }, 2000))
        << "the core outlived the client";
    const QJsonObject stored
        = QJsonDocument::fromJson(data.read(u"Dorvik/shared_preferences.json"_s)).object();
    const QJsonObject config
        = QJsonDocument::fromJson(stored.value(u"config"_s).toString().toUtf8()).object();
    ASSERT_FALSE(config.isEmpty()) << "the preferences do not read back";
    EXPECT_EQ(config.value(u"profiles"_s).toArray().size(), 1);
}

// Switched to Chinese once signed in, the dashboard shows no English but names from data.
TEST_F(FirstHourTest, InChineseTheDashboardShowsNoEnglish)
{
    seedPreferences();
    startClient();
    signInAsNewUser();
    waitForManagedProfile();

    client->shell()->homePage().sidebar()->settingsButton()->click();
    ui::tools::ToolsView *tools = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (tools = visibleOne<ui::tools::ToolsView>()) != nullptr; }, kStepLimitMs));
    QTest::mouseClick(tools->localeRow()->tile(), Qt::LeftButton);
    ui::kit::OptionsDialogView *options = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (options = visibleOne<ui::kit::OptionsDialogView>()) != nullptr; }, kStepLimitMs));
    const auto locales = ui::tools::ToolsView::localeOptions();
    const auto chinese = std::find(locales.begin(), locales.end(), std::optional<QString>(u"zh_CN"_s));
    ASSERT_NE(chinese, locales.end());
    QTest::mouseClick(options->rows().at(chinese - locales.begin()), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return root().configStates().appSettingProvider().value().locale == u"zh_CN"_s; },
        kStepLimitMs));
    // A press on the scrim beside the sheet closes the tools page.
    const QPointer<ui::tools::ToolsView> toolsPage(tools);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!toolsPage || !toolsPage->isVisible()) {
                return true;
            }
            const QPoint beside(20, window().height() / 2);
            if (QWidget *scrim = window().childAt(beside)) {
                QTest::mouseClick(scrim, Qt::LeftButton, {}, scrim->mapFrom(&window(), beside));
            }
            return false;
        },
        kStepLimitMs));
    goTo(PageLabel::dashboard);
    auto *view = dashboard();
    ASSERT_NE(view, nullptr);
    // Nothing covers the page once the sheet's scrim has faded.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view->visibleRegion().boundingRect() == view->rect(); }, kStepLimitMs));

    // Names that come from data: the panel's title, profiles, groups, proxies and plans.
    // The stand-in panel's notice titles are data too.
    QStringList names {u"Vantrel"_s, u"Demo"_s, u"Basic"_s, u"Maintenance"_s, u"on"_s, u"Saturday"_s,
        u"Welcome"_s, u"to"_s, u"the"_s, u"demo"_s, u"panel"_s, u"vantrel"_s, u"test"_s};
    for (const model::Group &group : root().runTimeStates().groupsProvider().value()) {
        names << group.name.split(u' ');
        for (const model::Proxy &proxy : group.all) {
            names << proxy.name.split(u' ');
        }
    }
    const QRegularExpression word(u"[A-Za-z]{3,}"_s);
    QStringList english;
    const auto check = [&](const QString &text, const QString &where) {
        for (auto match = word.globalMatch(text); match.hasNext();) {
            const QString found = match.next().captured();
            // Acronyms such as TUN and DNS are the same in every language.
            if (!names.contains(found) && found != found.toUpper()) {
                english << where + u": "_s + text;
                return;
            }
        }
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->nodeTile()->nodeLine() != QString(); }, kStepLimitMs));
    [[maybe_unused]] const bool clean = QTest::qWaitFor(
        [&] {
            english.clear();
            for (QWidget *widget : view->findChildren<QWidget *>()) {
                if (!widget->isVisibleTo(view)) {
                    continue;
                }
                if (auto *label = qobject_cast<QLabel *>(widget)) {
                    check(label->text(), u"label"_s);
                }
                if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
                    check(button->text(), u"button"_s);
                }
                check(widget->accessibleName(), u"accessible name"_s);
                check(widget->toolTip(), u"tool tip"_s);
            }
            check(view->statusChip()->statusText(), u"core status"_s);
            check(view->nodeTile()->nodeLine(), u"node tile"_s);
            return english.isEmpty();
        },
        kStepLimitMs);
    shot("3_dashboard_zh");
    EXPECT_TRUE(english.isEmpty()) << english.join(u"\n"_s).toStdString();
}

// A second start while the client runs asks it to come forward and ends with 0.
TEST_F(FirstHourTest, ASecondStartHandsOverAndExits)
{
    startClient();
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

// Something else in the process holds the signals that end the session, so the client cannot
// watch for them: it says so in its log and starts all the same.
TEST_F(FirstHourTest, AClientThatCannotWatchTheSessionEndStartsAndSaysWhy)
{
    platform::WindowExtManager elsewhere;
    const platform::TerminationSignals taken(elsewhere);
    startClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startupPage() != nullptr; }, kStepLimitMs));
    // Where a user finds it: the client's diagnostic log.
    auto &log = client->graph().services().diagnosticLog();
    auto flushing = log.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return flushing.isReady(); }, kStepLimitMs));
    QFile file(QDir(log.logDirPath()).filePath(u"app.log"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList said = QString::fromUtf8(file.readAll()).split(u'\n').filter(u"cannot be watched"_s);
    ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
    EXPECT_TRUE(said[0].contains(
        u"[warning] [APP] The end of the session cannot be watched, the client runs without it: "
        u"termination signals are already taken"_s))
        << said[0].toStdString();
}

} // namespace
} // namespace vantrel::e2e::test

#include "FirstHourTest.moc"
