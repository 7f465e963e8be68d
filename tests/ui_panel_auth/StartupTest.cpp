#include "AuthFixture.h"

#include "panel/routing/ConfigNotifier.h"
#include "support/WidgetShot.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/CommonCheckBox.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/panel/auth/AuthControls.h"
#include "ui/panel/auth/AuthFrame.h"
#include "ui/panel/auth/AuthHeaderButtons.h"
#include "ui/panel/auth/V2boardLoginPage.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include <QLineEdit>
#include <QSignalSpy>

namespace vantrel::ui::panel::test {
namespace {

using namespace std::chrono_literals;

class StartupTest : public AuthTest { };

QString pillText(const V2boardStartupPage &page)
{
    V2boardLoginPage *login = page.loginPage();
    return login != nullptr && login->retryPill()->isVisibleTo(login) ? login->retryPill()->text()
                                                                      : QString();
}

// With no configuration from any source: six attempts three seconds apart, each counted down on
// the pill, then the stopped status; a refresh during an attempt is dropped, one during a
// countdown starts a new series.
TEST_F(StartupTest, FailingSourcesRetryFiveTimesWithACountdown)
{
    startPanel();
    panel->setSwitch("config", "fail");
    V2boardStartupPage &page = makeStartup();
    page.start();
    EXPECT_TRUE(page.startupBusy());
    page.refreshConfig();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        ASSERT_TRUE(until([&] { return page.retryCount() == attempt && !page.startupBusy(); }, 0))
            << "attempt " << attempt;
        EXPECT_EQ(pillText(page), QStringLiteral("Retry in 3s (attempt %1/5)").arg(attempt));
        app.clock.advance(1s);
        EXPECT_EQ(pillText(page), QStringLiteral("Retry in 2s (attempt %1/5)").arg(attempt));
        app.clock.advance(1s);
        EXPECT_EQ(pillText(page), QStringLiteral("Retry in 1s (attempt %1/5)").arg(attempt));
        if (attempt == 2) {
            // The compact layout tells the same in the banner and on the refresh button.
            window.resize(kCompact, 760);
            ASSERT_TRUE(until([&] { return page.loginPage()->panelFrame()->compact(); }, 0));
            EXPECT_EQ(page.loginPage()->bannerStatus()->text(), QStringLiteral("Retry in 1s (attempt 2/5)"));
            EXPECT_EQ(page.loginPage()->mobileRefreshButton()->toolTip(),
                QStringLiteral("Retry in 1s (attempt 2/5)"));
            window.resize(kWide, 760);
            ASSERT_TRUE(until([&] { return !page.loginPage()->panelFrame()->compact(); }, 0));
        }
        app.clock.advance(1s);
    }
    ASSERT_TRUE(until([&] { return !page.startupBusy(); }, 0));
    EXPECT_EQ(pillText(page), QStringLiteral("Retry stopped (attempt 5/5)"));
    app.clock.advance(10s);
    EXPECT_EQ(page.retryCount(), 5) << "no sixth retry";
    EXPECT_FALSE(page.updateStarted()) << "no configuration, no update check";

    // A refresh during a countdown starts a new series from attempt 0.
    page.refreshConfig();
    ASSERT_TRUE(until([&] { return page.retryCount() == 1 && !page.startupBusy(); }, 0));
    app.clock.advance(1s);
    page.refreshConfig();
    EXPECT_TRUE(page.startupBusy());
    ASSERT_TRUE(until([&] { return !page.startupBusy(); }, 0));
    EXPECT_EQ(page.retryCount(), 1);
    EXPECT_EQ(pillText(page), QStringLiteral("Retry in 3s (attempt 1/5)"));
}

// The compact band's refresh sits on the white plate of the header's buttons: brighter under
// the pointer and while pressed, wherever the press ends; a press refreshes. The link bar holds
// its two links at both ends, and centres each on a line of its own when the card is too narrow.
TEST_F(StartupTest, TheCompactRefreshBrightensUnderThePointerAndTheLinksWrap)
{
    startPanel();
    panel->setSwitch("config", "fail");
    V2boardStartupPage &page = makeStartup(kCompact);
    ASSERT_TRUE(window.showActive());
    page.start();
    ASSERT_TRUE(until([&] { return page.retryCount() == 1 && !page.startupBusy(); }, 0));
    V2boardLoginPage *login = page.loginPage();
    ASSERT_TRUE(until([&] { return login->panelFrame()->compact(); }, 0));
    AuthMobileConfigRefreshButton *refresh = login->mobileRefreshButton();
    ASSERT_TRUE(refresh->isVisible());
    ASSERT_TRUE(refresh->isEnabled());
    EXPECT_GE(refresh->width(), AuthHoverAwareButton::kMinTarget);
    EXPECT_GE(refresh->height(), AuthHoverAwareButton::kMinTarget);
    EXPECT_DOUBLE_EQ(refresh->plateAlpha(), 0.10);

    const QPoint away = login->mapTo(&window, QPoint(login->width() / 2, login->height() - 4));
    QTest::mouseMove(refresh, refresh->rect().center());
    ASSERT_TRUE(until([&] { return refresh->highlighted() && refresh->plateAlpha() == 0.20; }, 0));
    // Shots while the plate is bright, in both tones.
    for (const kit::ThemeMode mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        window.scope->setTheme(panelTheme(mode));
        const QString tone = mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(window, QStringLiteral("auth-login-compact-refresh-hover-") + tone)
                .isEmpty());
    }
    window.scope->setTheme(panelTheme(kit::ThemeMode::light));
    QTest::mouseMove(&window, away);
    ASSERT_TRUE(until([&] { return !refresh->highlighted() && refresh->plateAlpha() == 0.10; }, 0));

    // A press keeps it bright even off the button; letting go anywhere dims it, without a refresh.
    QTest::mouseMove(refresh, refresh->rect().center());
    QTest::mousePress(refresh, Qt::LeftButton, {}, refresh->rect().center());
    QTest::mouseMove(&window, away);
    ASSERT_TRUE(until([&] { return refresh->plateAlpha() == 0.20; }, 0));
    EXPECT_TRUE(refresh->highlighted());
    QTest::mouseRelease(refresh, Qt::LeftButton, {}, refresh->mapFrom(&window, away));
    // The pointer's next move outside tells the button it has left.
    QTest::mouseMove(&window, away + QPoint(0, -1));
    ASSERT_TRUE(until([&] { return !refresh->highlighted() && refresh->plateAlpha() == 0.10; }, 0));
    EXPECT_FALSE(page.startupBusy());

    // A click starts a load at once; while it runs the button takes no press.
    QTest::mouseClick(refresh, Qt::LeftButton, {}, refresh->rect().center());
    EXPECT_TRUE(page.startupBusy());
    ASSERT_TRUE(until([&] { return login->status().configLoading; }, 0));
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_EQ(refresh->toolTip(), QStringLiteral("Loading configuration..."));

    // The links: at both ends of the bar while both fit, each centred on its own line when not.
    QWidget *bar = login->linkBar();
    QAbstractButton *first = login->registerLink();
    QAbstractButton *second = login->forgotLink();
    auto inBar = [bar](QWidget *link) { return QRect(link->mapTo(bar, QPoint(0, 0)), link->size()); };
    for (const int width : {kWide, kCompact}) {
        window.resize(width, 760);
        ASSERT_TRUE(until([&] { return login->panelFrame()->compact() == (width < 800); }, 0));
        ASSERT_TRUE(until([&] { return inBar(second).right() == bar->width() - 1; }, 0)) << width;
        EXPECT_EQ(inBar(first).left(), 0) << width;
        EXPECT_EQ(inBar(first).top(), inBar(second).top()) << width;
    }
    window.resize(300, 760);
    ASSERT_TRUE(until([&] { return inBar(second).top() > inBar(first).bottom(); }, 0));
    EXPECT_EQ(inBar(second).top() - inBar(first).bottom() - 1, V2boardLoginPage::kLinkLineGap);
    for (QWidget *link : {static_cast<QWidget *>(first), static_cast<QWidget *>(second)}) {
        EXPECT_LE(std::abs(inBar(link).center().x() - bar->rect().center().x()), 1)
            << link->objectName().toStdString();
        EXPECT_TRUE(bar->rect().contains(inBar(link))) << link->objectName().toStdString();
    }
    for (const kit::ThemeMode mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        window.scope->setTheme(panelTheme(mode));
        const QString tone = mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_FALSE(vantrel::test::saveWidgetShot(window, QStringLiteral("auth-login-narrow-links-") + tone)
                         .isEmpty());
    }
    ASSERT_TRUE(until([&] { return !page.startupBusy(); }, 0));
}

// Typing the demo account and Enter in the password field signs in and opens the home content
// on the dashboard; signing out elsewhere brings the sign-in page back at once with the e-mail.
TEST_F(StartupTest, SigningInOpensHomeAndSigningOutComesBack)
{
    startPanel();
    V2boardStartupPage &page = makeStartup();
    ASSERT_TRUE(window.showActive());
    page.start();
    ASSERT_TRUE(until([&] { return !page.startupBusy() && page.loginPage()->status().configLoaded; }, 0));
    EXPECT_TRUE(page.updateStarted());
    EXPECT_FALSE(page.showsHome());

    V2boardLoginPage *login = page.loginPage();
    QLineEdit *email = login->emailField()->field()->editor();
    email->setFocus();
    QTest::keyClicks(email, QString::fromLatin1(PanelProcess::kDemoEmail));
    QTest::keyClick(email, Qt::Key_Tab);
    QLineEdit *password = login->passwordField()->field()->editor();
    EXPECT_TRUE(password->hasFocus());
    QTest::keyClicks(password, QString::fromLatin1(PanelProcess::kDemoPassword));
    QSignalSpy shown(snackBars.get(), &kit::SnackBarHost::shown);
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(until([&] { return page.showsHome(); }, 0));
    ASSERT_GE(shown.count(), 1);
    EXPECT_EQ(shown.first().first().toString(), QStringLiteral("Login success"));
    EXPECT_EQ(page.home()->objectName(), QStringLiteral("homeContent"));
    EXPECT_EQ(
        app.state->root().runTimeStates().currentPageLabelProvider().value(), model::PageLabel::dashboard);

    wait(user->logout());
    ASSERT_TRUE(until([&] { return !page.showsHome() && page.loginPage() != nullptr; }, 0));
    ASSERT_TRUE(until(
        [&] {
            return page.loginPage()->emailField()->field()->text()
                == QString::fromLatin1(PanelProcess::kDemoEmail);
        },
        0));
    EXPECT_TRUE(page.loginPage()->passwordField()->text().isEmpty())
        << "the password was not to be remembered";
}

TEST_F(StartupTest, SignInWaitsForTheConfigurationAndChecksTheForm)
{
    startPanel();
    panel->setSwitch("config", "slow", 400);
    V2boardStartupPage &page = makeStartup();
    ASSERT_TRUE(window.showActive());
    page.start();
    ASSERT_TRUE(until([&] { return page.loginPage()->status().configLoading; }, 0));
    V2boardLoginPage *login = page.loginPage();
    EXPECT_FALSE(login->submitButton()->isEnabled());
    EXPECT_EQ(login->submitButton()->shownLabel(), QStringLiteral("Loading configuration..."));
    login->passwordField()->setText(QStringLiteral("whatever1"));
    QTest::keyClick(login->passwordField()->field()->editor(), Qt::Key_Return);
    EXPECT_EQ(snackText(), QStringLiteral("Loading configuration..."));
    EXPECT_EQ(requestCount("/api/v1/passport/auth/login"), 0);

    ASSERT_TRUE(until([&] { return login->status().configLoaded && !login->status().configLoading; }, 0));
    login->emailField()->field()->setText(QStringLiteral("a@"));
    login->submitButton()->click();
    EXPECT_EQ(login->emailField()->field()->errorText(), QStringLiteral("Please enter a valid email"));
    EXPECT_TRUE(login->emailField()->field()->editor()->hasFocus());

    // Tab goes through the form in reading order.
    const QList<QWidget *> order = {login->passwordField()->field()->editor(), login->rememberOption()->box(),
        login->autoLoginOption()->box(), login->submitButton(), login->registerLink(), login->forgotLink()};
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(StartupTest, SavedSessionWithAutoLoginOpensHomeWithoutInput)
{
    startPanel();
    loadConfig();
    signIn(true, true);
    // The next start: a fresh account state over the same storage.
    auto previous = std::move(user);
    user = std::make_unique<vantrel::panel::UserNotifier>(
        vantrel::panel::UserNotifierServices {app.clock, *config, *storage, *fallback, app.state->root(),
            *host, support, [] { return QStringLiteral("vantrel-test"); }, {}});
    previous.reset();
    ASSERT_FALSE(user->state().isLoggedIn);
    V2boardStartupPage &page = makeStartup();
    EXPECT_FALSE(page.showsHome());
    page.start();
    ASSERT_TRUE(until([&] { return page.showsHome(); }, 0));
    EXPECT_EQ(homeBuilds, 1);
}

// A start with the panel out of reach, after a session that was not kept: the cached
// configuration stands in, and the sign-in page shows the banner with its icon and counts down to
// the next try. (A kept session's start opens the dashboard: the shell's tests try it.)
class OfflineStartTest : public AuthTest {
protected:
    // The next start of the client: fresh configuration and account states over the same storage.
    void restartUnreachable()
    {
        panel->stop();
        // The first run's states stay until the end, as screens built over them may still hold them.
        previousConfig = std::move(config);
        previousUser = std::move(user);
        config = std::make_unique<vantrel::panel::ConfigNotifier>(vantrel::panel::ConfigNotifierServices {
            app.clock, *configService, *dnsTxt, *racing, *storage, *fallback, [](const QString &) {}});
        user = std::make_unique<vantrel::panel::UserNotifier>(
            vantrel::panel::UserNotifierServices {app.clock, *config, *storage, *fallback, app.state->root(),
                *host, support, [] { return QStringLiteral("vantrel-test"); }, {}});
    }

    std::unique_ptr<vantrel::panel::ConfigNotifier> previousConfig;
    std::unique_ptr<vantrel::panel::UserNotifier> previousUser;
};

TEST_F(OfflineStartTest, WithoutAKeptSessionTheSignInPageCountsDownToTheNextTry)
{
    startPanel();
    loadConfig();
    signIn(false, false);
    ASSERT_FALSE(profiles().isEmpty()) << "the subscription's nodes were imported";
    restartUnreachable();

    V2boardStartupPage &page = makeStartup();
    ASSERT_TRUE(window.showActive());
    page.start();
    ASSERT_TRUE(until([&] { return page.retryCount() == 1 && !page.startupBusy(); }, 100));
    EXPECT_FALSE(page.showsHome());
    EXPECT_TRUE(config->state().offlineMode);
    V2boardLoginPage *login = page.loginPage();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(pillText(page), QStringLiteral("Retry in 3s (attempt 1/5)"));
    ASSERT_TRUE(login->banner()->isVisible());
    // The banner's icon is drawn as an icon in every theme, never spelled out as its name.
    auto *icon = login->banner()->findChild<AuthIcon *>(QStringLiteral("configBannerIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->name(), QStringLiteral("settings_input_antenna"));
    for (const QLabel *label : login->banner()->findChildren<QLabel *>()) {
        EXPECT_NE(label->text(), QStringLiteral("settings_input_antenna"));
    }
    for (const auto mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        window.scope->setTheme(panelTheme(mode));
        window.fill(mode);
        QCoreApplication::processEvents();
        vantrel::test::saveWidgetShot(*login->banner(),
            QStringLiteral("panel-offline-banner-") + (mode == kit::ThemeMode::dark ? u"dark" : u"light"));
    }
}

TEST(AuthFrameTest, LogoSizeAndHeroHeight)
{
    EXPECT_EQ(V2boardLoginPage::logoPixelSize(800, 1.25), 100);
    EXPECT_EQ(V2boardLoginPage::logoPixelSize(799, 1.0), 48);
    EXPECT_EQ(V2boardLoginPage::logoPixelSize(1200, 4.0), 240);
    EXPECT_EQ(V2boardLoginPage::logoPixelSize(400, 0.5), 48);
    // A short window hides the description and starts from 150.
    EXPECT_DOUBLE_EQ(authMobileHeroHeight(480, true, 1.0), std::max(480 * 0.26, 104.0) + 52);
    EXPECT_DOUBLE_EQ(authMobileHeroHeight(2000, false, 1.0), 212 + 52);
    EXPECT_DOUBLE_EQ(authMobileHeroHeight(2000, true, 1.0), 246 + 52);
    EXPECT_DOUBLE_EQ(authMobileHeroHeight(2000, false, 2.0), 212 + 56 + 52);
    EXPECT_DOUBLE_EQ(authMobileHeroHeight(700, true, 2.0), 700 * 0.34 + 52) << "capped by the limit";
    EXPECT_DOUBLE_EQ(authMobileHeroHeight(2000, true, 3.0), 246 + 56 + 52) << "the growth stops at 56";
    EXPECT_DOUBLE_EQ(authMobileHeroHeight(2000, true, 1.5), 246 + 28 + 52);
    EXPECT_DOUBLE_EQ(authMobileHeroHeight(300, false, 1.0), 104 + 52) << "the limit never drops under 104";
}

} // namespace
} // namespace vantrel::ui::panel::test
