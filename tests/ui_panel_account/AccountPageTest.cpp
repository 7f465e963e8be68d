// The account page, the password change, the subscription card and the notices as widgets
// against the stand-in panel and the stand-in core over loopback TCP.
#include "PanelUiFixture.h"
#include "support/WidgetShot.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/state/NoticeNotifier.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/Route.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/panel/account/AccountPage.h"
#include "ui/panel/account/AccountParts.h"
#include "ui/panel/account/ChangePasswordPage.h"
#include "ui/panel/account/NoticeHtmlContent.h"
#include "ui/panel/account/NoticePage.h"
#include "ui/panel/account/V2boardInfoCard.h"
#include "ui/panel/common/PanelRefreshHelper.h"
#include "ui/panel/common/V2bInputField.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace vantrel::ui::panel::test {
namespace {

using E = AccountEntry;

class AccountPageTest : public PanelUiTest {
protected:
    // The account page as the home content of a navigator filling the window.
    V2boardAccountView &openAccount(QSize size = {1100, 900})
    {
        window.resize(size);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        AccountContext account {*context, {}, {}, {}, {}, {}, {}, {}, {}};
        account.ticketsPage = [this]() -> QWidget * {
            ++ticketPages;
            return new QWidget;
        };
        account.prewarmOnlineSupport = [this] { ++prewarms; };
        account.openNetworkDiagnostics = [this](QWidget *) { ++diagnostics; };
        page = new V2boardAccountView(std::move(account));
        navigator = new kit::Navigator(page, &window);
        layout->addWidget(navigator);
        EXPECT_TRUE(window.showActive());
        return *page;
    }

    bool until(const std::function<bool()> &condition, int timeoutMs = 20000)
    {
        return QTest::qWaitFor(
            [&] {
                app.clock.advance(std::chrono::milliseconds(50));
                return condition();
            },
            timeoutMs);
    }

    QString snackText() const
    {
        return snackBars->current() != nullptr ? snackBars->current()->message() : QString();
    }

    static QWidget *dialogOf(QWidget *host)
    {
        const QString name = QStringLiteral("noticePopupDialog");
        return host->objectName() == name ? host : host->findChild<QWidget *>(name);
    }

    QWidget *topRoute() const
    {
        kit::Route *top = navigator->top();
        return top != nullptr && top->kind() != kit::RouteKind::page ? top->host() : nullptr;
    }

    void shoot(const QString &name)
    {
        for (const auto mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
            window.scope->setTheme(panelTheme(mode));
            window.fill(mode);
            QTest::qWait(30);
            vantrel::test::saveWidgetShot(window,
                name + (mode == kit::ThemeMode::dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        }
        window.scope->setTheme(panelTheme(kit::ThemeMode::light));
        window.fill(kit::ThemeMode::light);
    }

    void setStandin(const model::Json &overrides)
    {
        ASSERT_EQ(panel->postJson("/_standin/config", overrides).status, 200);
        auto reloading = config->loadConfig(true);
        wait(reloading);
    }

    V2boardAccountView *page = nullptr;
    kit::Navigator *navigator = nullptr;
    int ticketPages = 0;
    int prewarms = 0;
    int diagnostics = 0;
};

TEST_F(AccountPageTest, SignedInMenuFollowsTheLiveConfigurationAndTheKeyboard)
{
    startPanel();
    loadConfig();
    signIn();
    V2boardAccountView &view = openAccount();
    ASSERT_TRUE(until([&] { return view.loadedOnce() && !view.refresher()->requestInFlight(); }));
    EXPECT_EQ(view.shownEntries(),
        (QList<E> {E::orderHistory, E::trafficDetails, E::myTickets, E::officialWebsite, E::inviteManagement,
            E::giftCardExchange, E::changePassword, E::networkDiagnostics, E::toolsSettings}));
    EXPECT_TRUE(view.infoCard()->isVisible());
    EXPECT_FALSE(view.notLoggedInCard()->isVisible());
    EXPECT_TRUE(view.logoutButton()->isVisible());
    EXPECT_EQ(view.sections().size(), 3);
    EXPECT_EQ(prewarms, 0) << "no chat configured";
    // The pop-up notice of the first load.
    ASSERT_TRUE(until([&] { return topRoute() != nullptr; }));
    auto *title = topRoute()->findChild<QLabel *>(QStringLiteral("noticePopupTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Maintenance on Saturday"));
    shoot(QStringLiteral("panel-account-popup-1100"));
    EXPECT_LE(dialogOf(topRoute())->width(), 760);
    EXPECT_TRUE(kit::Navigator::closeRouteOf(topRoute()));
    ASSERT_TRUE(until([&] { return topRoute() == nullptr; }));
    shoot(QStringLiteral("panel-account-1100"));

    setStandin({{"TrafficDetails", 0}, {"OnlineTicket", 0}, {"exchange", 2}, {"Customer", "  "},
        {"chatType", "crisp"}, {"chatLink", "abc-123"}});
    ASSERT_TRUE(until([&] { return !view.shownEntries().contains(E::myTickets); }));
    EXPECT_EQ(view.shownEntries(),
        (QList<E> {E::orderHistory, E::onlineSupport, E::officialWebsite, E::inviteManagement,
            E::changePassword, E::networkDiagnostics, E::toolsSettings}));
    EXPECT_EQ(prewarms, 1);
    setStandin({{"Customer", "https://group.example.test"}, {"chatType", nullptr}, {"chatLink", nullptr}});
    ASSERT_TRUE(until([&] { return view.shownEntries().contains(E::joinGroup); }));
    EXPECT_EQ(prewarms, 1) << "the probe is warmed once per page";

    // Enter on a row opens it.
    QTest::keyClick(view.entryItem(E::joinGroup), Qt::Key_Return);
    ASSERT_FALSE(opener.opened.isEmpty());
    EXPECT_EQ(opener.opened.last(), QUrl(QStringLiteral("https://group.example.test")));

    // A refresh brings no second pop-up.
    auto refreshing = view.refreshAccountView();
    wait(refreshing);
    QTest::qWait(20);
    EXPECT_EQ(topRoute(), nullptr);
}

TEST_F(AccountPageTest, SignedOutShowsNotLoggedInAndKeepsTheSoftwareEntries)
{
    startPanel();
    V2boardAccountView &view = openAccount({480, 900});
    ASSERT_TRUE(until([&] { return view.loadedOnce() && !view.refresher()->requestInFlight(); }));
    EXPECT_TRUE(view.notLoggedInCard()->isVisible());
    EXPECT_FALSE(view.infoCard()->isVisible());
    EXPECT_FALSE(view.logoutButton()->isVisible());
    EXPECT_EQ(view.sections().size(), 2) << "no account management";
    EXPECT_EQ(view.entryItem(E::changePassword), nullptr);
    EXPECT_EQ(topRoute(), nullptr) << "no pop-up while signed out";
    shoot(QStringLiteral("panel-account-signedout-480"));

    view.entryItem(E::myTickets)->click();
    EXPECT_EQ(snackText(), QStringLiteral("Not logged in"));
    EXPECT_EQ(ticketPages, 0);
    view.entryItem(E::networkDiagnostics)->click();
    EXPECT_EQ(diagnostics, 1);
}

TEST_F(AccountPageTest, GiftCardSheetRedeemsOnceAndKeepsAFailedCode)
{
    startPanel();
    loadConfig();
    signIn();
    auto seen = notices->getPopupNotice();
    wait(seen);
    V2boardAccountView &view = openAccount({480, 900});
    ASSERT_TRUE(until([&] { return view.loadedOnce() && !view.refresher()->requestInFlight(); }));
    EXPECT_EQ(topRoute(), nullptr) << "the same revision pops up once";

    view.entryItem(E::giftCardExchange)->click();
    ASSERT_TRUE(until([&] { return topRoute() != nullptr; }));
    auto *field = topRoute()->findChild<V2bInputField *>(QStringLiteral("giftCardCodeField"));
    auto *redeem = topRoute()->findChild<AccountButton *>(QStringLiteral("giftCardRedeemButton"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(redeem, nullptr);
    const int before = requestCount("/api/v1/user/redeemgiftcard");
    field->editor()->setText(QStringLiteral("   "));
    redeem->click();
    EXPECT_TRUE(
        until([&] { return snackText() == QStringLiteral("Please enter the gift card exchange code"); }));
    EXPECT_EQ(requestCount("/api/v1/user/redeemgiftcard"), before) << "nothing sent";

    field->editor()->setText(QStringLiteral("GIFT-USED"));
    shoot(QStringLiteral("panel-account-giftcard-480"));
    redeem->click();
    ASSERT_TRUE(until([&] { return !redeem->busy() && !snackText().contains(QStringLiteral("gift card")); }));
    EXPECT_NE(snackText(), QStringLiteral("Redeem success"));
    EXPECT_EQ(snackBars->current()->style().background, QColor::fromRgba(0xFFF44336)) << "on red";
    EXPECT_NE(topRoute(), nullptr) << "the sheet stays";
    EXPECT_EQ(field->text(), QStringLiteral("GIFT-USED"));

    field->editor()->setText(QStringLiteral("GIFT-BALANCE-10"));
    redeem->click();
    ASSERT_TRUE(until([&] { return topRoute() == nullptr; }));
    EXPECT_EQ(snackText(), QStringLiteral("Redeem success"));
    EXPECT_TRUE(view.giftCardCode().isEmpty());
}

TEST_F(AccountPageTest, PasswordChecksThenChangesAndSignsOut)
{
    startPanel();
    loadConfig();
    signIn();
    window.resize(600, 800);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *home = new QWidget;
    navigator = new kit::Navigator(home, &window);
    layout->addWidget(navigator);
    ASSERT_TRUE(window.showActive());
    auto *passwordPage = new ChangePasswordPage(*context);
    QPointer<ChangePasswordPage> guard(passwordPage);
    async::detach(kit::showModalSideSheet(home, passwordPage, 600));
    ASSERT_TRUE(until([&] { return topRoute() != nullptr; }));
    shoot(QStringLiteral("panel-account-password-600"));

    struct Row {
        const char *name;
        QString current, fresh, confirm, message;
    };
    const Row rows[] = {
        {"no current", {}, QStringLiteral("newpass123"), QStringLiteral("newpass123"),
            QStringLiteral("Please enter current password")},
        {"seven characters", QStringLiteral("x"), QStringLiteral("1234567"), QStringLiteral("1234567"),
            QStringLiteral("Password length cannot be less than 8 characters")},
        {"mismatch", QStringLiteral("x"), QStringLiteral("newpass123"), QStringLiteral("newpass124"),
            QStringLiteral("Passwords do not match")},
    };
    for (const Row &row : rows) {
        passwordPage->currentField()->editor()->setText(row.current);
        passwordPage->newField()->editor()->setText(row.fresh);
        passwordPage->confirmField()->editor()->setText(row.confirm);
        auto submitting = passwordPage->handleSubmit();
        wait(submitting);
        EXPECT_EQ(snackText(), row.message) << row.name;
    }
    // Blanks typed or pasted never reach the password.
    passwordPage->newField()->editor()->clear();
    QTest::keyClicks(passwordPage->newField()->editor(), QStringLiteral(" new pass 123 "));
    EXPECT_EQ(passwordPage->newField()->text(), QStringLiteral("newpass123"));

    passwordPage->currentField()->editor()->setText(QStringLiteral("wrong-password"));
    passwordPage->confirmField()->editor()->setText(QStringLiteral("newpass123"));
    auto refused = passwordPage->handleSubmit();
    wait(refused);
    EXPECT_FALSE(snackText().isEmpty());
    EXPECT_EQ(snackBars->current()->style().background, QColor::fromRgba(0xFFF44336));
    EXPECT_TRUE(user->state().isLoggedIn);
    ASSERT_TRUE(guard);

    int resets = 0;
    support.registerResetHandler([&resets]() -> QCoro::Task<void> {
        ++resets;
        co_return;
    });
    passwordPage->currentField()->editor()->setText(
        QString::fromLatin1(vantrel::panel::test::PanelProcess::kDemoPassword));
    auto changing = passwordPage->handleSubmit();
    wait(changing);
    EXPECT_EQ(snackText(), QStringLiteral("Password changed successfully"));
    EXPECT_TRUE(until([&] { return topRoute() == nullptr; }));
    EXPECT_FALSE(user->state().isLoggedIn);
    EXPECT_GE(resets, 1) << "the chat's session is reset with the sign-out";
    auto again = user->login(QString::fromLatin1(vantrel::panel::test::PanelProcess::kDemoEmail),
        QStringLiteral("newpass123"), false, false);
    EXPECT_TRUE(wait(again));
}

// Cancel leaves everything as it was; Confirm signs out, deletes the managed profile and resets
// the support chat.
TEST_F(AccountPageTest, LogoutAsksFirst)
{
    startPanel();
    loadConfig();
    signIn();
    auto importing = user->importSubscribe();
    wait(importing);
    ASSERT_FALSE(profiles().isEmpty());
    auto seen = notices->getPopupNotice();
    wait(seen);
    int resets = 0;
    support.registerResetHandler([&resets]() -> QCoro::Task<void> {
        ++resets;
        co_return;
    });
    V2boardAccountView &view = openAccount({1100, 900});
    ASSERT_TRUE(until([&] { return view.loadedOnce() && !view.refresher()->requestInFlight(); }));
    const auto answer = [&](const QString &label) {
        view.logoutButton()->click();
        EXPECT_TRUE(until([&] { return topRoute() != nullptr; }));
        kit::Button *chosen = nullptr;
        for (kit::Button *button : topRoute()->findChildren<kit::Button *>()) {
            if (button->text() == label) {
                chosen = button;
            }
        }
        ASSERT_NE(chosen, nullptr) << label.toStdString();
        chosen->click();
        EXPECT_TRUE(until([&] { return topRoute() == nullptr; }));
    };
    answer(QStringLiteral("Cancel"));
    EXPECT_TRUE(user->state().isLoggedIn);
    EXPECT_FALSE(profiles().isEmpty());
    answer(QStringLiteral("Confirm"));
    ASSERT_TRUE(until([&] {
        return !user->state().isLoggedIn && snackText() == QStringLiteral("Logged out successfully");
    }));
    EXPECT_TRUE(profiles().isEmpty());
    EXPECT_GE(resets, 1);
    EXPECT_TRUE(view.notLoggedInCard()->isVisible());
}

} // namespace
} // namespace vantrel::ui::panel::test
