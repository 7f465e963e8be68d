// The chat on the real web engine module, loaded the way the client loads it: not mapped into
// the process before the first chat opens, then showing the stand-in panel's chat page. Its own
// executable, so nothing else in the process has touched the engine first. The application is
// made as the client's entry makes it, with no GL context shared from the start.
#include "PanelProcess.h"

#include "async/VirtualClock.h"
#include "panel/state/OnlineSupportSessionControl.h"
#include "support/WidgetShot.h"
#include "ui/panel/support/OnlineSupportPage.h"
#include "ui/panel/support/OnlineSupportServices.h"
#include "ui/panel/support/SupportWebModule.h"
#include "ui_panel_support/SupportUiSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace vantrel::ui::panel::test {
namespace {

using namespace std::chrono_literals;
using vantrel::panel::ChatType;

// How many pixels of the widget's place in its window are on the screen darker than mid-grey:
// the chat page's heading and line, which nothing but the engine draws there.
int darkPixelsShown(QWidget &widget)
{
    QWidget *window = widget.window();
    const QRect place(widget.mapTo(window, QPoint(0, 0)), widget.size());
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage().copy(place);
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            dark += qGray(shown.pixel(x, y)) < 96 ? 1 : 0;
        }
    }
    return dark;
}

// A page whose answer the test holds back until it says so.
class HeldPageServer final : public QObject {
public:
    HeldPageServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                m_held.append(socket);
                if (m_released) {
                    answer(socket);
                }
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/held").arg(m_server.serverPort()); }
    int connections() const { return int(m_held.size()); }
    void release()
    {
        m_released = true;
        for (QTcpSocket *socket : std::as_const(m_held)) {
            answer(socket);
        }
    }

private:
    static void answer(QTcpSocket *socket)
    {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 30\r\nConnection: close\r\n\r\n"
            "<html><body>held</body></html>");
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QList<QTcpSocket *> m_held;
    bool m_released = false;
};

// Takes the beacons a page sends it and keeps the line each one carries.
class BeaconServer final : public QObject {
public:
    BeaconServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The request line may come in pieces.
                    if (!socket->canReadLine()) {
                        return;
                    }
                    const QList<QByteArray> request = socket->readLine().split(' ');
                    if (request.size() >= 2) {
                        const QUrlQuery query(QUrl(QString::fromLatin1(request[1])));
                        if (query.hasQueryItem(QStringLiteral("line"))) {
                            beacons.append(query.queryItemValue(QStringLiteral("line"), QUrl::FullyDecoded));
                        }
                    }
                    socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }

    // A script that sends the chat page's kept line here. Each beacon has an address of its own:
    // the page would answer a second image of the same address from its memory, never asking.
    QString sendStoredLine()
    {
        return QStringLiteral("new Image().src = 'http://127.0.0.1:%1/beacon?n=%2&line=' + "
                              "encodeURIComponent(localStorage.getItem('standin-chat-line') || '');")
            .arg(m_server.serverPort())
            .arg(++m_sent);
    }

    QStringList beacons;

private:
    QTcpServer m_server;
    int m_sent = 0;
};

class RealEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        modulePath
            = QDir(QStringLiteral(VANTREL_BIN_DIR)).filePath(QStringLiteral("vantrel_support_webengine.so"));
        if (!QFileInfo::exists(modulePath)) {
            GTEST_SKIP() << "the web engine module is not built here";
        }
        services
            = &OnlineSupportServices::install(control, supportWebModuleSource(modulePath), storage.path());
        window.show();
    }

    void TearDown() override
    {
        delete page;
        if (services != nullptr) {
            OnlineSupportServices::release(control);
        }
    }

    OnlineSupportPage *openPage(const QString &link)
    {
        delete page;
        page = new OnlineSupportPage(*services, clock, opener, ChatType::crisp, link, false, window.home);
        page->resize(700, 600);
        page->show();
        return page;
    }

    // Moves virtual time in small steps while the engine works on real time.
    bool runUntil(const std::function<bool()> &done, int rounds = 300)
    {
        for (int round = 0; round < rounds && !done(); ++round) {
            clock.advance(100ms);
            (void)QTest::qWaitFor(done, 100);
        }
        return done();
    }

    // The line the chat page keeps in its storage, as the page itself reads it now.
    QString storedLine(BeaconServer &beacons)
    {
        const qsizetype before = beacons.beacons.size();
        SupportWebView *view = services->session().controller();
        if (view == nullptr) {
            return {};
        }
        auto script = view->runScript(beacons.sendStoredLine());
        if (!runUntil([&] { return beacons.beacons.size() > before; })) {
            return {};
        }
        return beacons.beacons.last();
    }

    QString modulePath;
    async::VirtualClock clock;
    QTemporaryDir storage;
    vantrel::panel::OnlineSupportSessionControl control;
    OnlineSupportServices *services = nullptr;
    RecordingOpener opener;
    SupportWindow window;
    OnlineSupportPage *page = nullptr;
};

TEST_F(RealEngine, MappedOnlyOnceAChatOpensThenShowsThePanelsChatAndReopensAtOnce)
{
    ASSERT_FALSE(webEngineLibrariesMapped()) << "the engine is in the process before any chat";
    vantrel::panel::test::PanelProcess panel;
    const QString chat = QString::fromStdString(panel.origin()) + QStringLiteral("/_standin/chat");

    // Opened as the client's screens open it: the side sheet over the window.
    auto opened = openOnlineSupport(*services, clock, opener, window.home, chat, ChatType::crisp, 700);
    OnlineSupportPage *sheet = nullptr;
    ASSERT_TRUE(runUntil([&] {
        sheet = window.findChild<OnlineSupportPage *>();
        return sheet != nullptr && (sheet->showsWebView() || sheet->showsFallback());
    })) << "neither the chat nor the fallback";
    ASSERT_TRUE(sheet->showsWebView()) << sheet->fallbackMessage().toStdString();
    EXPECT_TRUE(webEngineLibrariesMapped());
    EXPECT_TRUE(sheet->versionLine().startsWith(u"Chromium ")) << sheet->versionLine().toStdString();
    // The page is drawn where the window shows the view, as the screen has it.
    QWidget *view = services->session().controller()->widget();
    EXPECT_TRUE(runUntil([&] { return darkPixelsShown(*view) > 500; }))
        << "the chat page is not drawn: " << darkPixelsShown(*view) << " dark pixels";
    vantrel::test::saveWidgetShot(window, QStringLiteral("support-chat-real-engine-light"));

    ASSERT_TRUE(window.navigator->pop());
    ASSERT_TRUE(runUntil([&] { return opened.isReady(); })) << "the sheet never closed";
    openPage(chat);
    EXPECT_TRUE(page->showsWebView()) << "the kept view shows at once";
    EXPECT_FALSE(page->showsSpinner());
    EXPECT_TRUE(runUntil([&] { return darkPixelsShown(*view) > 500; })) << "the kept view is not drawn";
}

TEST_F(RealEngine, AChatPageThatNeverFinishesShowsTheBannerUntilItCompletes)
{
    HeldPageServer held;
    openPage(held.url());
    ASSERT_TRUE(runUntil([&] { return held.connections() > 0; }));
    EXPECT_FALSE(page->showsBanner());
    clock.advance(OnlineSupportPage::kInitialLoadLimit);
    ASSERT_TRUE(page->initialLoadTimedOut());
    EXPECT_TRUE(page->showsBanner());
    EXPECT_EQ(page->bannerMessage(), QStringLiteral("Network error while loading online support"));

    held.release();
    EXPECT_TRUE(runUntil([&] { return !page->showsBanner(); }))
        << "the banner stays after the page completed";
}

// The notices over the engine's own failures: a host that refuses the connection is network
// trouble, a page the panel does not have failed to load.
TEST_F(RealEngine, FailedLoadsShowTheirNoticeOverTheView)
{
    vantrel::panel::test::PanelProcess panel;
    quint16 refusingPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        refusingPort = probe.serverPort();
    }
    const struct {
        const char *name;
        QString link;
        QString notice;
    } cases[] = {
        {"refused", QStringLiteral("http://127.0.0.1:%1/chat").arg(refusingPort),
            QStringLiteral("Network error while loading online support")},
        {"missing", QString::fromStdString(panel.origin()) + QStringLiteral("/_standin/no-such-chat"),
            QStringLiteral("Failed to load online support")},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        openPage(item.link);
        // The kept view shows the notice of the case before until its own load ends. A failed
        // load settles on its own, so no virtual time passes: on a loaded machine the engine's
        // real load may take longer than the page's first-load limit, which would then speak
        // for the load and show its network notice in place of this case's own.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return page->showsBanner() && page->bannerMessage() == item.notice; }, 60000))
            << "shows " << (page->showsBanner() ? page->bannerMessage().toStdString() : "no notice");
        auto *banner = page->findChild<QWidget *>(QStringLiteral("onlineSupportBanner"));
        ASSERT_NE(banner, nullptr);
        EXPECT_TRUE(banner->isVisible());
        vantrel::test::saveWidgetShot(
            window, QStringLiteral("support-chat-real-engine-") + QLatin1String(item.name));
    }
}

// A module that is not beside the program, loaded as the client loads it: the fallback says so.
TEST_F(RealEngine, AMissingModuleShowsThePluginNotice)
{
    OnlineSupportServices::release(control);
    services = &OnlineSupportServices::install(
        control, supportWebModuleSource(storage.filePath(QStringLiteral("absent.so"))), storage.path());
    openPage(QStringLiteral("https://chat.example.test/"));
    ASSERT_TRUE(runUntil([&] { return page->showsFallback(); }));
    EXPECT_EQ(
        page->fallbackMessage(), u"Embedded support plugin is unavailable. Please fully restart the app.");
}

// Sign-out wipes what the chat page kept: after it the page starts a new line of its own.
TEST_F(RealEngine, SigningOutWipesTheLineThePageKept)
{
    vantrel::panel::test::PanelProcess panel;
    const QString chat = QString::fromStdString(panel.origin()) + QStringLiteral("/_standin/chat");
    BeaconServer beacons;

    openPage(chat);
    ASSERT_TRUE(runUntil([&] { return page->showsWebView() || page->showsFallback(); }));
    ASSERT_TRUE(page->showsWebView()) << page->fallbackMessage().toStdString();
    const QString first = storedLine(beacons);
    ASSERT_TRUE(first.startsWith(u"chat opened ")) << first.toStdString();

    // Reopened without a sign-out, the page shows the same line.
    openPage(chat);
    ASSERT_TRUE(page->showsWebView());
    EXPECT_EQ(storedLine(beacons).toStdString(), first.toStdString());

    delete page;
    page = nullptr;
    auto signOut = control.reset();
    ASSERT_TRUE(runUntil([&] { return signOut.isReady(); }));
    openPage(chat);
    ASSERT_TRUE(runUntil([&] { return page->showsWebView() || page->showsFallback(); }));
    ASSERT_TRUE(page->showsWebView()) << page->fallbackMessage().toStdString();
    const QString second = storedLine(beacons);
    EXPECT_TRUE(second.startsWith(u"chat opened ")) << second.toStdString();
    EXPECT_NE(second.toStdString(), first.toStdString()) << "the line kept before the sign-out came back";
}

// Only web pages go into the view: a local file's link shows the fallback body and the engine
// never loads it (nor is it mapped for it).
TEST_F(RealEngine, AFileLinkLoadsNothing)
{
    QTemporaryDir pages;
    QFile local(pages.filePath(QStringLiteral("chat.html")));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("<html><body>local</body></html>");
    local.close();
    const QString link = QUrl::fromLocalFile(local.fileName()).toString();

    openPage(link);
    ASSERT_TRUE(runUntil([&] { return page->showsFallback(); }));
    EXPECT_TRUE(page->embedUrl().isEmpty());
    EXPECT_EQ(services->session().controller(), nullptr) << "a view was made for a file";
    EXPECT_EQ(services->session().loadingState(), SupportLoadingState::none);
    EXPECT_FALSE(webEngineLibrariesMapped());
}

} // namespace
} // namespace vantrel::ui::panel::test
