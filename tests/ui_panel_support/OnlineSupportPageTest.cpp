// The chat page on the recording engine and virtual time: the spinner until the first
// navigation settles, the time-out banner, reopening, the fallback texts and the sheet opener.
#include "ui/panel/support/OnlineSupportPage.h"

#include "async/AsyncTestSupport.h"
#include "panel/state/OnlineSupportSessionControl.h"
#include "support/WidgetShot.h"
#include "ui/kit/navigation/Route.h"
#include "ui/kit/painted/CommonTargetIcon.h"
#include "ui/panel/support/OnlineSupportServices.h"
#include "ui_panel_support/FakeSupportWeb.h"
#include "ui_panel_support/SupportUiSupport.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// QtGui's entry through which a platform reports that the application went to the background or
// came back; the offscreen platform never calls it. Its header ships only with QtGui's private
// headers, which the build machines do not carry, so the one exported entry is declared here.
QT_BEGIN_NAMESPACE
class QWindowSystemInterface {
public:
    class SynchronousDelivery;
    template <typename Delivery>
    static void handleApplicationStateChanged(Qt::ApplicationState newState, bool forcePropagate);
};
QT_END_NAMESPACE

namespace vantrel::ui::panel::test {
namespace {

// The lines a widget strokes as it paints itself, each with its pen's width and colour: a border
// in the plate's own colour shows in no pixel, but it is painted all the same.
class StrokeRecorder final : public QPaintDevice {
public:
    struct Stroke {
        double width;
        QRgb colour;
    };

    explicit StrokeRecorder(QSize size)
        : m_size(size)
    {
    }

    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QList<Stroke> &strokes() const { return m_engine.strokes; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        Engine()
            : QPaintEngine(QPaintEngine::AllFeatures)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state().testFlag(QPaintEngine::DirtyPen)) {
                m_pen = state.pen();
            }
        }
        void drawPath(const QPainterPath &) override
        {
            if (m_pen.style() != Qt::NoPen && m_pen.color().alpha() > 0) {
                strokes.append({m_pen.widthF(), m_pen.color().rgb()});
            }
        }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override { drawPath({}); }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        Type type() const override { return QPaintEngine::User; }

        QList<Stroke> strokes;

    private:
        QPen m_pen;
    };

    QSize m_size;
    mutable Engine m_engine;
};

using namespace std::chrono_literals;
using vantrel::panel::ChatType;

const QString kChat = QStringLiteral("https://chat.test/widget");

class ChatPageTest : public ::testing::Test {
protected:
    ChatPageTest() { services = &OnlineSupportServices::install(control, sourceOf(backend), storage.path()); }
    ~ChatPageTest() override
    {
        delete page;
        OnlineSupportServices::release(control);
    }

    OnlineSupportPage *openPage(const QString &link = kChat, ChatType kind = ChatType::crisp)
    {
        delete page;
        page = new OnlineSupportPage(*services, clock, opener, kind, link, false, window.home);
        page->resize(700, 600);
        window.show();
        page->show();
        return page;
    }

    bool waitForLog(const QString &line)
    {
        return QTest::qWaitFor([&] { return backend.log.contains(line); }, 3000);
    }

    // Loads the chat and lets its first navigation settle.
    void loadAndSettle()
    {
        openPage();
        ASSERT_TRUE(waitForLog(u"1 load " + kChat));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 3000));
        backend.emitLoading(SupportLoadingState::loading);
        backend.emitLoading(SupportLoadingState::navigationCompleted);
        clock.advance(OnlineSupportPage::kSettleDelay);
        ASSERT_TRUE(page->showsWebView());
    }

    async::VirtualClock clock;
    QTemporaryDir storage;
    vantrel::panel::OnlineSupportSessionControl control;
    RecordingWebBackend backend;
    OnlineSupportServices *services = nullptr;
    RecordingOpener opener;
    SupportWindow window;
    OnlineSupportPage *page = nullptr;
};

TEST_F(ChatPageTest, SpinnerUntilNoNewNavigationFor500ms)
{
    openPage();
    EXPECT_TRUE(page->showsSpinner());
    ASSERT_TRUE(waitForLog(u"1 load " + kChat));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 3000));
    EXPECT_TRUE(page->showsSpinner()) << "loaded but not settled";

    backend.emitLoading(SupportLoadingState::loading);
    backend.emitLoading(SupportLoadingState::navigationCompleted);
    clock.advance(400ms);
    backend.emitLoading(SupportLoadingState::loading);
    backend.emitLoading(SupportLoadingState::navigationCompleted);
    clock.advance(400ms);
    EXPECT_TRUE(page->showsSpinner()) << "a second navigation within 500 ms restarts the wait";
    clock.advance(100ms);
    EXPECT_TRUE(page->showsWebView());
    EXPECT_EQ(backend.lastWidget->parentWidget()->objectName(), u"onlineSupportWebSurface");
    EXPECT_FALSE(page->showsBanner());
}

TEST_F(ChatPageTest, AnInitialLoadThatNeverEndsShowsTheNetworkBannerUntilItCompletes)
{
    LogCapture logs("vantrel.panel.support");
    openPage();
    ASSERT_TRUE(waitForLog(u"1 load " + kChat));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 3000));
    backend.emitLoading(SupportLoadingState::loading);
    clock.advance(14900ms);
    EXPECT_TRUE(page->showsSpinner());
    clock.advance(100ms);
    EXPECT_TRUE(page->initialLoadTimedOut());
    EXPECT_TRUE(page->showsWebView());
    EXPECT_TRUE(page->showsBanner());
    EXPECT_EQ(page->bannerMessage(), u"Network error while loading online support");
    EXPECT_TRUE(logs.contains(QStringLiteral("[OnlineSupport] Initial navigation timed out after 15s")));
    QCoreApplication::processEvents();
    vantrel::test::saveWidgetShot(window, QStringLiteral("support-chat-timeout-banner"));

    backend.emitLoading(SupportLoadingState::navigationCompleted);
    EXPECT_FALSE(page->showsBanner());
    EXPECT_TRUE(logs.contains(QStringLiteral("[OnlineSupport] Navigation recovered after initial timeout")));
}

TEST_F(ChatPageTest, LoadErrorsPickTheBannerText)
{
    loadAndSettle();
    backend.emitError(SupportWebErrorStatus::hostNameNotResolved);
    EXPECT_TRUE(page->showsBanner());
    EXPECT_EQ(page->bannerMessage(), u"Network error while loading online support");
    backend.emitError(SupportWebErrorStatus::certificateError);
    EXPECT_EQ(page->bannerMessage(), u"Failed to load online support");
}

TEST_F(ChatPageTest, ClosingSuspendsAndReopeningShowsTheChatAtOnce)
{
    loadAndSettle();
    delete page;
    page = nullptr;
    ASSERT_TRUE(waitForLog(QStringLiteral("1 suspend")));
    ASSERT_NE(backend.lastWidget, nullptr) << "the view outlives the page";

    openPage();
    EXPECT_FALSE(page->showsSpinner());
    EXPECT_TRUE(page->showsWebView());
    EXPECT_TRUE(waitForLog(QStringLiteral("1 resume")));
    EXPECT_EQ(backend.made, 1);
    EXPECT_EQ(backend.log.filter(QStringLiteral("load ")).size(), 1);
}

// The services end (the client is closing) while a sheet's page is still on its way out: the
// page keeps what it showed and touches nothing of the gone session.
TEST_F(ChatPageTest, APageThatOutlivesTheServicesStaysInert)
{
    loadAndSettle();
    OnlineSupportServices::release(control);
    services = nullptr;
    EXPECT_FALSE(page->showsWebView());
    page->retry();
    page->goBack();
    window.hide();
    window.show();
    page->hide();
    page->show();
    page->resize(640, 500);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->isReloading());
    delete page;
    page = nullptr;
}

TEST_F(ChatPageTest, FallbackTexts)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString link;
        QString message;
        QString version;
    };
    const std::vector<Case> cases {
        {"runtime missing", [this] { backend.version = QStringLiteral("  "); }, kChat,
            QStringLiteral("WebView2 Runtime is required to embed online support on Windows."), QString()},
        {"start fails without a message: its code is classified",
            [this] { backend.failing = {QStringLiteral("initialize")}; }, kChat,
            QStringLiteral("Failed to load online support"), QStringLiteral("Chromium 108.0.5359.220")},
        {"the probe fails without a message",
            [this] {
                backend.versionFailure = true;
                backend.failing.clear();
            },
            kChat, QStringLiteral("Failed to load online support"), QString()},
        {"a file link loads nothing", [this] { backend.versionFailure = false; },
            QStringLiteral("file:///etc/passwd"),
            QStringLiteral("Online support is unavailable on this platform."), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        services->probe().clearCache();
        backend.version = QStringLiteral("108.0.5359.220");
        c.arrange();
        openPage(c.link);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->showsFallback(); }, 3000));
        EXPECT_EQ(page->fallbackMessage(), c.message);
        EXPECT_EQ(page->versionLine(), c.version);
    }
    EXPECT_TRUE(backend.log.filter(QStringLiteral("load file")).isEmpty());
}

TEST_F(ChatPageTest, AMissingModuleOffersTheBrowserAndRetriesTheProbe)
{
    int attempts = 0;
    bool moduleThere = false;
    services = &OnlineSupportServices::install(
        control,
        [&]() -> SupportWebBackend & {
            ++attempts;
            if (!moduleThere) {
                throw SupportPluginUnavailable(QStringLiteral("gone"));
            }
            return backend;
        },
        storage.path());
    openPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->showsFallback(); }, 3000));
    EXPECT_EQ(
        page->fallbackMessage(), u"Embedded support plugin is unavailable. Please fully restart the app.");
    QCoreApplication::processEvents();
    vantrel::test::saveWidgetShot(window, QStringLiteral("support-chat-fallback-light"));
    // The wrapped message leaves the buttons whole inside their column.
    for (const char *name : {"onlineSupportFallbackOpen", "onlineSupportFallbackRetry"}) {
        auto *button = page->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry())) << name;
    }
    window.setMode(kit::ThemeMode::dark);
    QCoreApplication::processEvents();
    vantrel::test::saveWidgetShot(window, QStringLiteral("support-chat-fallback-dark"));

    page->openExternal();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.front().toString(), kChat);

    moduleThere = true;
    page->retry();
    page->retry();
    ASSERT_TRUE(waitForLog(u"1 load " + kChat));
    EXPECT_EQ(attempts, 3) << "probe again, then the view; the second press is ignored";
}

TEST_F(ChatPageTest, TheOpenerShowsOneSheetAtATime)
{
    // The sheet slides in, so the view waits for the entrance.
    window.scope->setReducedMotion(false);
    window.show();
    auto none = openOnlineSupport(*services, clock, opener, window.home, kChat, ChatType::none, 700);
    EXPECT_TRUE(none.isReady());
    auto empty = openOnlineSupport(
        *services, clock, opener, window.home, QStringLiteral("  "), ChatType::crisp, 700);
    EXPECT_TRUE(empty.isReady());

    LogCapture logs("vantrel.panel.support");
    auto first = openOnlineSupport(
        *services, clock, opener, window.home, QStringLiteral("chat.test/widget"), ChatType::crisp, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<OnlineSupportPage *>() != nullptr; }, 3000));
    auto *opened = window.findChild<OnlineSupportPage *>();
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[OnlineSupport] Open type=crisp platform=linux host=chat.test")));
    auto second = openOnlineSupport(*services, clock, opener, window.home, kChat, ChatType::crisp, 700);
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(window.findChildren<OnlineSupportPage *>().size(), 1);

    // The view is made one frame after the sheet's entrance, on the page's clock.
    const QPointer<kit::Route> route = kit::Route::of(opened);
    ASSERT_NE(route, nullptr);
    const auto entrance = std::chrono::duration_cast<std::chrono::milliseconds>(route->enterDuration());
    clock.advance(entrance);
    QCoreApplication::processEvents();
    EXPECT_FALSE(backend.log.join(u'|').contains(u"load")) << "no view during the entrance";
    clock.advance(16ms);
    ASSERT_TRUE(waitForLog(u"1 load " + kChat)) << "the scheme is added before loading";
    QCoreApplication::processEvents();
    vantrel::test::saveWidgetShot(window, QStringLiteral("support-sheet-light"));
    // The toolbar's buttons are square plates in the remote-focus look: the low surface at rest,
    // the primary plate when the keyboard reaches them, the overlay's strength on hover.
    auto *retryButton
        = opened->findChild<kit::RemoteFocusableIconButton *>(QStringLiteral("onlineSupportRetry"));
    ASSERT_NE(retryButton, nullptr);
    EXPECT_EQ(retryButton->size(), QSize(retryButton->width(), retryButton->width()));
    const kit::RemoteFocusableIconButtonStyle look = retryButton->remoteStyle();
    EXPECT_DOUBLE_EQ(look.radius, 14);
    const auto plate = [retryButton] {
        return retryButton->grab().toImage().pixelColor(retryButton->width() / 2, 4).rgb();
    };
    // The border as painted: 1 in outline-variant at rest, 3 in primary once focused. The focused
    // border has the plate's colour, so only the painting itself tells its width.
    const auto borders = [retryButton] {
        StrokeRecorder recorder(retryButton->size());
        retryButton->render(&recorder);
        QList<std::pair<double, QRgb>> painted;
        for (const StrokeRecorder::Stroke &stroke : recorder.strokes()) {
            painted.append({stroke.width, stroke.colour});
        }
        return painted;
    };
    EXPECT_EQ(plate(), look.background.rgb()) << "at rest";
    EXPECT_EQ(borders(), (QList<std::pair<double, QRgb>> {{1.0, look.border.rgb()}})) << "at rest";
    retryButton->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(retryButton->showsFocus());
    EXPECT_EQ(plate(), look.focusedBackground.rgb()) << "reached by the keyboard";
    EXPECT_EQ(borders(), (QList<std::pair<double, QRgb>> {{3.0, look.focusedBorder.rgb()}}))
        << "the thick primary border";
    vantrel::test::saveWidgetShot(*retryButton, QStringLiteral("support-toolbar-focused-light"));
    retryButton->clearFocus();
    window.setMode(kit::ThemeMode::dark);
    QCoreApplication::processEvents();
    vantrel::test::saveWidgetShot(window, QStringLiteral("support-sheet-dark"));
    EXPECT_FALSE(opened->findChild<QWidget *>(QStringLiteral("onlineSupportBack"))->isVisible())
        << "a new theme brought back the back button with no history to go back to";

    // The exit need not run its course on real time.
    window.scope->setReducedMotion(true);
    window.navigator->popRoute(route);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isReady(); }, 3000));
    EXPECT_FALSE(services->opening);
    // The page goes before the services the fixture releases.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChild<OnlineSupportPage *>() == nullptr; }, 3000));
}

TEST_F(ChatPageTest, HidingTheWindowSuspendsTheView)
{
    loadAndSettle();
    backend.log.clear();
    window.hide();
    ASSERT_TRUE(waitForLog(QStringLiteral("1 suspend")));
    window.show();
    EXPECT_TRUE(waitForLog(QStringLiteral("1 resume")));
}

// The application's state as the platform reports it, handled at once.
void platformReports(Qt::ApplicationState state)
{
    QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(
        state, false);
    ASSERT_EQ(QGuiApplication::applicationState(), state);
}

// One rule for the chat and the application's state, when the sheet opens and at every change
// later: the view runs only while the client is in front.
TEST_F(ChatPageTest, TheChatRestsWhileAnotherProgramIsInFront)
{
    window.show();
    platformReports(Qt::ApplicationActive);
    const auto inFront = qScopeGuard([] { platformReports(Qt::ApplicationActive); });
    OnlineSupportWebViewSession &session = services->session();
    const auto open = [&] {
        auto opening = openOnlineSupport(*services, clock, opener, window.home, kChat, ChatType::crisp, 700);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                clock.advance(16ms);
                return window.findChild<OnlineSupportPage *>() != nullptr;
            },
            3000));
        return opening;
    };
    const auto close = [&](QCoro::Task<void> &opening) {
        window.navigator->popRoute(kit::Route::of(window.findChild<OnlineSupportPage *>()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return opening.isReady(); }, 3000));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window.findChild<OnlineSupportPage *>() == nullptr; }, 3000));
    };

    auto first = open();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clock.advance(16ms);
            return backend.log.contains(u"1 load " + kChat);
        },
        3000));
    backend.emitLoading(SupportLoadingState::loading);
    backend.emitLoading(SupportLoadingState::navigationCompleted);
    clock.advance(OnlineSupportPage::kSettleDelay);
    ASSERT_TRUE(window.findChild<OnlineSupportPage *>()->showsWebView());
    EXPECT_FALSE(session.isSuspended());

    // Another program comes to the front, then the client again.
    backend.log.clear();
    platformReports(Qt::ApplicationInactive);
    EXPECT_TRUE(waitForLog(QStringLiteral("1 suspend")));
    EXPECT_TRUE(session.isSuspended());
    platformReports(Qt::ApplicationActive);
    EXPECT_TRUE(waitForLog(QStringLiteral("1 resume")));
    EXPECT_FALSE(session.isSuspended());
    close(first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.isSuspended(); }, 3000))
        << "a closed sheet leaves the chat at rest";

    // The sheet opens again on the loaded chat while another program is in front: the page's
    // start wakes the view as every start does and then puts it back to rest.
    platformReports(Qt::ApplicationInactive);
    backend.log.clear();
    auto second = open();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clock.advance(16ms);
            return backend.log.contains(QStringLiteral("1 resume")) && session.isSuspended();
        },
        3000))
        << backend.log.join(u'|').toStdString();
    EXPECT_TRUE(window.findChild<OnlineSupportPage *>()->showsWebView()) << "the loaded chat, at once";
    EXPECT_EQ(backend.log.filter(QStringLiteral("load ")).size(), 0);
    platformReports(Qt::ApplicationActive);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session.isSuspended(); }, 3000));
    close(second);
}

} // namespace
} // namespace vantrel::ui::panel::test
