// The account page, the password change, the subscription card and the notices as widgets
// against the stand-in panel and the stand-in core over loopback TCP.
#include "PanelUiFixture.h"
#include "support/WidgetShot.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/state/NoticeNotifier.h"
#include "state/StateRoot.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/Route.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/panel/account/AccountPage.h"
#include "ui/panel/account/AccountParts.h"
#include "ui/panel/account/ChangePasswordPage.h"
#include "ui/panel/account/NoticeHtmlContent.h"
#include "ui/panel/account/NoticePage.h"
#include "ui/panel/account/V2boardInfoCard.h"
#include "ui/panel/commerce/ShopPage.h"
#include "ui/panel/common/PanelCachedImage.h"
#include "ui/panel/common/PanelImageLoader.h"
#include "ui/panel/common/PanelRefreshHelper.h"
#include "ui/panel/common/V2bInputField.h"

#include <QApplication>
#include <QCoroFuture>
#include <QImage>
#include <QLineEdit>
#include <QPromise>
#include <QSignalSpy>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::panel::test {
namespace {

using E = AccountEntry;

// Shared ground for the tests below: helpers that open the page, drive the clock and read what is
// on screen, plus counters bumped by the stub callbacks. A test either calls openAccount, which
// sets page and navigator, or builds its own content in the window; topRoute needs navigator set
// either way, and page stays null in the second case.
class AccountPageTest : public PanelUiTest {
protected:
    // The account page as the home content of a navigator filling the window.
    V2boardAccountView &openAccount(QSize size = {1100, 900})
    {
        // The size is set before anything is shown, because the page lays itself out by width: the
        // tests use 480 for the narrow form and 1100 for the wide one.
        window.resize(size);
        // This installs the window's layout, and Qt accepts one layout per widget, so a test calls
        // openAccount once and does not add a window layout of its own besides it.
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The members after the context are filled by position and start empty; the three that the
        // tests count are assigned by name below, before the struct is moved into the page.
        AccountContext account {*context, {}, {}, {}, {}, {}, {}, {}, {}};
        // Counting inside the factory lets a test tell "refused before the page was built" from
        // "built but not shown".
        account.ticketsPage = [this]() -> QWidget * {
            ++ticketPages;
            return new QWidget;
        };
        account.prewarmOnlineSupport = [this] { ++prewarms; };
        // The stub carries an object name so that a test can find it under whatever route holds
        // it, full page or side sheet.
        account.networkDiagnosticsPage = [this]() -> QWidget * {
            ++diagnostics;
            auto *stub = new QWidget;
            stub->setObjectName(QStringLiteral("diagnosticsStub"));
            return stub;
        };
        page = new V2boardAccountView(std::move(account));
        navigator = new kit::Navigator(page, &window);
        layout->addWidget(navigator);
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and does not
        // compile in a function that returns a reference.
        EXPECT_TRUE(window.showActive());
        return *page;
    }

    bool until(const std::function<bool()> &condition, int timeoutMs = 20000)
    {
        // The timeout counts real milliseconds, while the app's clock moves 50 ms at each check:
        // after twenty checks it is a full second further, however little real time went by. Work
        // timed by app.clock therefore also moves on while a test waits for something not to
        // happen.
        return QTest::qWaitFor(
            [&] {
                app.clock.advance(std::chrono::milliseconds(50));
                return condition();
            },
            timeoutMs);
    }

    QString snackText() const
    {
        // No snack bar reads as an empty string, so a comparison with a message fails cleanly. A
        // check that some text is absent is, for the same reason, also met when nothing is shown.
        return snackBars->current() != nullptr ? snackBars->current()->message() : QString();
    }

    static QWidget *dialogOf(QWidget *host)
    {
        // findChild looks at descendants and not at the widget itself, so the host is compared
        // first in case it is the dialog.
        const QString name = QStringLiteral("noticePopupDialog");
        return host->objectName() == name ? host : host->findChild<QWidget *>(name);
    }

    QWidget *topRoute() const
    {
        // A page route gives null just as an empty navigator does. A null answer thus means "no
        // dialog or sheet on top", not "back at the home content"; a test that expects a full page
        // has to ask navigator->top() itself.
        kit::Route *top = navigator->top();
        return top != nullptr && top->kind() != kit::RouteKind::page ? top->host() : nullptr;
    }

    void shoot(const QString &name)
    {
        // Each name gives two pictures, for example "panel-account-480-light" and
        // "panel-account-480-dark". Both the scope's theme and the window's own fill have to
        // change, or the widgets would be shot on the other theme's ground.
        for (const auto mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
            window.scope->setTheme(panelTheme(mode));
            window.fill(mode);
            // The wait runs the event loop, so the repaints caused by the theme change are done
            // before the picture is taken.
            QTest::qWait(30);
            vantrel::test::saveWidgetShot(window,
                name + (mode == kit::ThemeMode::dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        }
        // The window is left light whatever it was before, so a check that follows a shot starts
        // from a known theme.
        window.scope->setTheme(panelTheme(kit::ThemeMode::light));
        window.fill(kit::ThemeMode::light);
    }

    void setStandin(const model::Json &overrides)
    {
        // A failed ASSERT leaves this helper and not the calling test, so after a refused override
        // the configuration is not reloaded and the caller's next wait is what runs out.
        ASSERT_EQ(panel->postJson("/_standin/config", overrides).status, 200);
        auto reloading = config->loadConfig(true);
        wait(reloading);
    }

    // Set by openAccount and null in tests that do not call it.
    V2boardAccountView *page = nullptr;
    // Set by openAccount, or by a test that builds its own navigator. topRoute reads it without a
    // null check, so it must be set before that helper, or an answer waiting on it, is used.
    kit::Navigator *navigator = nullptr;
    // These counters go up when the matching callback of the account context runs, so they count
    // requests from the page, not widgets still alive.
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
    // A first load that is over does not rule out another request under way, so the refresher must
    // be idle as well before the entries are compared.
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
    // In a window 1100 wide the dialog has to stop at 760 rather than grow with the window.
    EXPECT_LE(dialogOf(topRoute())->width(), 760);
    // Beside its one short line the notice's text shows the pop-up's own surface, in both themes.
    for (const auto mode : {kit::ThemeMode::dark, kit::ThemeMode::light}) {
        // Changing the scope's theme is enough here without refilling the window, because the
        // sampled pixel belongs to the dialog's own picture.
        window.scope->setTheme(panelTheme(mode));
        QWidget *dialog = dialogOf(topRoute());
        auto *html = dialog->findChild<NoticeHtmlContent *>();
        ASSERT_NE(html, nullptr);
        const QImage picture = dialog->grab().toImage();
        // Three pixels in from the right edge at half height is clear of a short line of text, so
        // the pixel shows the ground behind it. The point is in logical pixels, which are the
        // picture's own pixels at a device pixel ratio of 1.
        const QPoint beside = html->mapTo(dialog, QPoint(html->width() - 3, html->height() / 2));
        EXPECT_EQ(QColor(picture.pixel(beside)), panelTheme(mode).color(colour::Role::surfaceContainerHigh));
    }
    EXPECT_TRUE(kit::Navigator::closeRouteOf(topRoute()));
    // The route may take some clock time to go after it is closed; the shot that follows must not
    // catch the dialog on its way out.
    ASSERT_TRUE(until([&] { return topRoute() == nullptr; }));
    shoot(QStringLiteral("panel-account-1100"));

    // Against the first list, the zeros take away traffic details and tickets, and exchange 2
    // takes away the gift card. A chat type with its link adds online support, while a Customer of
    // two blanks counts as no group link and adds nothing.
    setStandin({{"TrafficDetails", 0}, {"OnlineTicket", 0}, {"exchange", 2}, {"Customer", "  "},
        {"chatType", "crisp"}, {"chatLink", "abc-123"}});
    // One row that must go serves as the signal that the new configuration has reached the page;
    // the exact list is compared after it.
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
    // Fatal, because last() on an empty list is not allowed.
    ASSERT_FALSE(opener.opened.isEmpty());
    EXPECT_EQ(opener.opened.last(), QUrl(QStringLiteral("https://group.example.test")));

    // A refresh brings no second pop-up.
    auto refreshing = view.refreshAccountView();
    wait(refreshing);
    // A few more turns of the event loop give a pop-up set off by the refresh time to appear;
    // checked at once, its absence would prove little.
    QTest::qWait(20);
    EXPECT_EQ(topRoute(), nullptr);
}

TEST_F(AccountPageTest, SignedOutShowsNotLoggedInAndKeepsTheSoftwareEntries)
{
    // Neither loadConfig nor signIn is called, so the page has to settle without an account.
    startPanel();
    V2boardAccountView &view = openAccount({480, 900});
    ASSERT_TRUE(until([&] { return view.loadedOnce() && !view.refresher()->requestInFlight(); }));
    EXPECT_TRUE(view.notLoggedInCard()->isVisible());
    EXPECT_FALSE(view.infoCard()->isVisible());
    EXPECT_FALSE(view.logoutButton()->isVisible());
    // Two sections against three when signed in. entryItem answers null for a row that is not
    // shown, so a test must not click an entry before knowing it is there.
    EXPECT_EQ(view.sections().size(), 2) << "no account management";
    EXPECT_EQ(view.entryItem(E::changePassword), nullptr);
    EXPECT_EQ(topRoute(), nullptr) << "no pop-up while signed out";
    shoot(QStringLiteral("panel-account-signedout-480"));

    // The row stays in the menu and is refused on the press: the message appears and the counter
    // at 0 shows that the tickets page was not even built.
    view.entryItem(E::myTickets)->click();
    EXPECT_EQ(snackText(), QStringLiteral("Not logged in"));
    EXPECT_EQ(ticketPages, 0);
    // The diagnosis opens signed out too, by the side-sheet road: a full page in the narrow view,
    // a side sheet beside the content in the wide one.
    view.entryItem(E::networkDiagnostics)->click();
    // topRoute would answer null here, since the narrow view opens a page route, so the navigator
    // is asked directly.
    ASSERT_TRUE(until([&] { return navigator->top() != nullptr && navigator->canPop(); }));
    EXPECT_EQ(diagnostics, 1);
    EXPECT_EQ(navigator->top()->kind(), kit::RouteKind::page);
    QWidget *routeHost = navigator->top()->host();
    EXPECT_TRUE(routeHost->objectName() == QStringLiteral("diagnosticsStub")
        || routeHost->findChild<QWidget *>(QStringLiteral("diagnosticsStub")) != nullptr)
        << "the page route holds the diagnosis";
    // Going back home before widening the window makes the second press start from the same place
    // as the first, so the width is the one thing that differs.
    navigator->pop();
    ASSERT_TRUE(until([&] { return !navigator->canPop(); }));
    window.resize(1100, 900);
    view.entryItem(E::networkDiagnostics)->click();
    ASSERT_TRUE(until([&] { return topRoute() != nullptr; }));
    // The count goes from 1 to 2: each opening asks the factory for a new widget, and the first
    // one is not reused.
    EXPECT_EQ(diagnostics, 2);
    EXPECT_NE(topRoute()->findChild<QWidget *>(QStringLiteral("diagnosticsStub")), nullptr);
}

TEST_F(AccountPageTest, GiftCardSheetRedeemsOnceAndKeepsAFailedCode)
{
    startPanel();
    loadConfig();
    signIn();
    // The notice is taken before the page exists. The page's own request then finds that revision
    // already shown, so no dialog lies over the menu, and the next route that topRoute reports is
    // the gift card sheet. Later tests open the same way for the same reason.
    auto seen = notices->getPopupNotice();
    wait(seen);
    V2boardAccountView &view = openAccount({480, 900});
    ASSERT_TRUE(until([&] { return view.loadedOnce() && !view.refresher()->requestInFlight(); }));
    EXPECT_EQ(topRoute(), nullptr) << "the same revision pops up once";
    shoot(QStringLiteral("panel-account-480"));

    view.entryItem(E::giftCardExchange)->click();
    ASSERT_TRUE(until([&] { return topRoute() != nullptr; }));
    auto *field = topRoute()->findChild<V2bInputField *>(QStringLiteral("giftCardCodeField"));
    auto *redeem = topRoute()->findChild<AccountButton *>(QStringLiteral("giftCardRedeemButton"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(redeem, nullptr);
    // The count before the press is the baseline, so the check holds whatever was requested
    // earlier.
    const int before = requestCount("/api/v1/user/redeemgiftcard");
    // Blanks alone must be treated like an empty code.
    field->editor()->setText(QStringLiteral("   "));
    redeem->click();
    EXPECT_TRUE(
        until([&] { return snackText() == QStringLiteral("Please enter the gift card exchange code"); }));
    EXPECT_EQ(requestCount("/api/v1/user/redeemgiftcard"), before) << "nothing sent";

    field->editor()->setText(QStringLiteral("GIFT-USED"));
    shoot(QStringLiteral("panel-account-giftcard-480"));
    redeem->click();
    // The earlier hint contains "gift card" and may still be on screen when the button is free
    // again. Waiting for it to go as well keeps the next checks from reading that old message,
    // which would pass as "not success" by itself.
    ASSERT_TRUE(until([&] { return !redeem->busy() && !snackText().contains(QStringLiteral("gift card")); }));
    // The panel's wording for a used code is not fixed here: it has to be something other than
    // success, shown on opaque red.
    EXPECT_NE(snackText(), QStringLiteral("Redeem success"));
    EXPECT_EQ(snackBars->current()->style().background, QColor::fromRgba(0xFFF44336)) << "on red";
    EXPECT_NE(topRoute(), nullptr) << "the sheet stays";
    EXPECT_EQ(field->text(), QStringLiteral("GIFT-USED"));

    // The same sheet and field are used again, which shows that a refusal leaves the form usable.
    field->editor()->setText(QStringLiteral("GIFT-BALANCE-10"));
    redeem->click();
    ASSERT_TRUE(until([&] { return topRoute() == nullptr; }));
    EXPECT_EQ(snackText(), QStringLiteral("Redeem success"));
    // A success clears the code held by the page, in contrast to the refused one, which stays for
    // correction.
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
    // The sheet is opened over a plain widget instead of the account page, so no pop-up notice can
    // take its place as the top route.
    auto *home = new QWidget;
    navigator = new kit::Navigator(home, &window);
    layout->addWidget(navigator);
    ASSERT_TRUE(window.showActive());
    auto *passwordPage = new ChangePasswordPage(*context);
    // The raw pointer would dangle if the sheet closed and deleted its page. The guard turns null
    // in that case and is checked after the refused attempt, before the page is used again.
    QPointer<ChangePasswordPage> guard(passwordPage);
    // Detached instead of waited on, because the test works with the sheet while it is open.
    async::detach(kit::showModalSideSheet(home, passwordPage, 600));
    ASSERT_TRUE(until([&] { return topRoute() != nullptr; }));
    shoot(QStringLiteral("panel-account-password-600"));

    struct Row {
        const char *name;
        QString current, fresh, confirm, message;
    };
    // Each row breaks one check and satisfies the others: a good new pair with no current
    // password, a matching pair of 7 characters where 8 are needed, and two 10-character entries
    // that differ in the last digit.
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
        // The three messages differ, so one left over from the row before cannot make this row
        // pass.
        EXPECT_EQ(snackText(), row.message) << row.name;
    }
    // Blanks typed or pasted never reach the password.
    passwordPage->newField()->editor()->clear();
    // Sent key by key, as a user types: 14 characters with 4 blanks leave the 10 of "newpass123".
    // The field was cleared first, as it still held the text of the last row.
    QTest::keyClicks(passwordPage->newField()->editor(), QStringLiteral(" new pass 123 "));
    EXPECT_EQ(passwordPage->newField()->text(), QStringLiteral("newpass123"));

    // The new password is still in its field from the typing above, and the confirmation is set to
    // match it. The form's own checks pass, so the refusal is about the current password.
    passwordPage->currentField()->editor()->setText(QStringLiteral("wrong-password"));
    passwordPage->confirmField()->editor()->setText(QStringLiteral("newpass123"));
    auto refused = passwordPage->handleSubmit();
    wait(refused);
    EXPECT_FALSE(snackText().isEmpty());
    EXPECT_EQ(snackBars->current()->style().background, QColor::fromRgba(0xFFF44336));
    EXPECT_TRUE(user->state().isLoggedIn);
    ASSERT_TRUE(guard);

    // Registered after the refused attempts, so the count belongs to the successful change alone.
    int resets = 0;
    support.registerResetHandler([&resets]() -> QCoro::Task<void> {
        ++resets;
        co_return;
    });
    // Just the current password is replaced; the two new entries are still the matching pair from
    // the refused attempt.
    passwordPage->currentField()->editor()->setText(
        QString::fromLatin1(vantrel::panel::test::PanelProcess::kDemoPassword));
    auto changing = passwordPage->handleSubmit();
    wait(changing);
    EXPECT_EQ(snackText(), QStringLiteral("Password changed successfully"));
    EXPECT_TRUE(until([&] { return topRoute() == nullptr; }));
    EXPECT_FALSE(user->state().isLoggedIn);
    EXPECT_GE(resets, 1) << "the chat's session is reset with the sign-out";
    // The success message alone would not show that the panel took the new password; signing in
    // with it does.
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
    // The import creates the managed profile. Without one, the check at the end that no profile is
    // left would hold whether or not the sign-out deleted anything.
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
    // Plays one whole round: press log out, wait for the dialog, press the button with the given
    // text, wait until the dialog is gone. A failed ASSERT inside leaves the lambda, not the test.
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
    // The state and the message are waited for together, since the account can be gone before the
    // last steps of the sign-out are over and the message is shown.
    ASSERT_TRUE(until([&] {
        return !user->state().isLoggedIn && snackText() == QStringLiteral("Logged out successfully");
    }));
    EXPECT_TRUE(profiles().isEmpty());
    EXPECT_GE(resets, 1);
    EXPECT_TRUE(view.notLoggedInCard()->isVisible());
}

// A second press while the first sign-out waits on its last steps asks again, and Confirm there
// signs out nothing more: the account goes once, with one reset of the support chat.
TEST_F(AccountPageTest, ASecondPressWhileASignOutWaitsSignsOutOnce)
{
    startPanel();
    loadConfig();
    signIn();
    auto seen = notices->getPopupNotice();
    wait(seen);
    int resets = 0;
    // The gate holds the first sign-out at a known point: the reset handler waits on its future
    // until finish is called. The future shares its state with the promise, so a single finish
    // releases every handler call that waits on it.
    QPromise<void> gate;
    gate.start();
    const QFuture<void> released = gate.future();
    support.registerResetHandler([&resets, released]() -> QCoro::Task<void> {
        // Counted before the wait, so resets tells how many handlers were entered, not how many
        // finished.
        ++resets;
        co_await released;
    });
    V2boardAccountView &view = openAccount({1100, 900});
    ASSERT_TRUE(until([&] { return view.loadedOnce() && !view.refresher()->requestInFlight(); }));
    // A fatal failure in here leaves just the lambda, which is why both calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE: that ends the test itself.
    const auto confirmSignOut = [&] {
        view.logoutButton()->click();
        ASSERT_TRUE(until([&] { return topRoute() != nullptr; }));
        for (kit::Button *button : topRoute()->findChildren<kit::Button *>()) {
            if (button->text() == QStringLiteral("Confirm")) {
                button->click();
            }
        }
        ASSERT_TRUE(until([&] { return topRoute() == nullptr; }));
    };
    ASSERT_NO_FATAL_FAILURE(confirmSignOut());
    // With the count at 1 the first sign-out has reached the gate; a second press before that
    // would not test the overlap.
    ASSERT_TRUE(until([&] { return resets == 1; })) << "the first sign-out waits on the support chat";
    ASSERT_NO_FATAL_FAILURE(confirmSignOut());
    // Briefly, well inside the reset's own limit, so that the first sign-out still waits.
    EXPECT_FALSE(until([&] { return resets > 1; }, 300)) << "the second press signed out again";
    // The first sign-out is let go after the second has been through its dialog, and can now run
    // to its message.
    gate.finish();
    ASSERT_TRUE(until([&] {
        return !user->state().isLoggedIn && snackText() == QStringLiteral("Logged out successfully");
    }));
    // Exactly one, where the plain logout test accepts one or more: a second reset is the very
    // thing ruled out here.
    EXPECT_EQ(resets, 1);
}

// Tab walks the menu's rows in the order shown; the card's Renew Plan asks the shop for the plan
// held and switches to it, and the shop then opens that plan's sheet once.
TEST_F(AccountPageTest, TabWalksTheRowsAndRenewOpensTheShopOnThePlanHeld)
{
    startPanel();
    loadConfig();
    signIn();
    auto seen = notices->getPopupNotice();
    wait(seen);
    V2boardAccountView &view = openAccount({1100, 700});
    ASSERT_TRUE(until([&] { return view.loadedOnce() && !view.refresher()->requestInFlight(); }));
    const QList<E> entries = view.shownEntries();
    ASSERT_GE(entries.size(), 2);
    // The walk needs a known start, so the first row gets the focus directly and the loop begins
    // at the second.
    view.entryItem(entries.front())->setFocus(Qt::TabFocusReason);
    for (qsizetype next = 1; next < entries.size(); ++next) {
        // The key goes to whichever widget has the focus now, so each step starts where the last
        // one ended. The fatal check stops at the first wrong stop, instead of reporting every row
        // after it as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), view.entryItem(entries[next])) << "row " << next;
    }
    // The last rows sit below a 700-high window: the page scrolls them into view.
    QWidget *last = view.entryItem(entries.back());
    // The row's rectangle is brought into window coordinates, and contains asks for all of it: a
    // row cut off at the bottom edge fails.
    const QRect shown(last->mapTo(&window, QPoint(0, 0)), last->size());
    EXPECT_TRUE(window.rect().contains(shown)) << "the focused row is out of sight";

    AccountButton *renew = nullptr;
    for (AccountButton *button : view.infoCard()->actionButtons()) {
        if (button->objectName() == QStringLiteral("infoCardRenew")) {
            renew = button;
        }
    }
    ASSERT_NE(renew, nullptr);
    // Copied out as a value and checked, so the plan asked for can be compared with it after the
    // press.
    const std::optional<qint64> held = user->state().subscribe->planId;
    ASSERT_TRUE(held.has_value());
    renew->click();
    // A request that was not made compares as -1 and fails with readable numbers, where reading an
    // empty optional would throw.
    EXPECT_EQ(pendingRenew.state().value_or(-1), *held);
    EXPECT_EQ(context->root.runTimeStates().currentPageLabelProvider().value(), model::PageLabel::shop);

    QStringList opened;
    // The shop is built after the press, so the request has to wait in pendingRenew until a shop
    // page picks it up. The callback stands in for the plan's sheet and records "name", or
    // "name:period" when a period is given; the plain "Basic" expected below thus also says that
    // none was passed.
    auto *shopPage = new ShopPage(*context, nullptr,
        [&opened](QWidget *, const vantrel::panel::Plan &plan, std::optional<QString> period) {
            opened.append(plan.name + (period ? QStringLiteral(":") + *period : QString()));
        });
    window.layout()->addWidget(shopPage);
    shopPage->show();
    ASSERT_TRUE(until([&] { return !opened.isEmpty(); }));
    // Time for a second opening to show itself before the list is compared with a single entry.
    QTest::qWait(20);
    EXPECT_EQ(opened, QStringList {QStringLiteral("Basic")});
    EXPECT_FALSE(pendingRenew.state().has_value()) << "the request is used once";
}

// The notice centre's cards open on a press and render the notice's Markdown; the dashboard's
// banner names the latest notice; a link opens only on the web, https added where none is given.
TEST_F(AccountPageTest, NoticesRenderTheirMarkupAndOpenOnlyWebLinks)
{
    startPanel();
    loadConfig();
    signIn();
    window.resize(1100, 900);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    QList<vantrel::panel::UserNotice> bannerOpened;
    // The banner reports a press through this callback and the test keeps the notice it was given,
    // so the headline shown and the notice opened can be compared separately.
    auto *banner = new NoticeMarqueeBanner(
        *context, [&](const vantrel::panel::UserNotice &notice) { bannerOpened.append(notice); });
    layout->addWidget(banner);
    auto *noticePage = new NoticePage(*context);
    layout->addWidget(noticePage, 1);
    ASSERT_TRUE(window.showActive());
    // Banner and list each fill in their own time, so both are waited for before either is used.
    ASSERT_TRUE(until([&] { return noticePage->cards().size() >= 2 && banner->isVisible(); }));

    EXPECT_EQ(banner->headline(), QStringLiteral("Maintenance on Saturday")) << "the pop-up notice leads";
    QTest::mouseClick(banner->card(), Qt::LeftButton);
    ASSERT_EQ(bannerOpened.size(), 1);
    EXPECT_EQ(bannerOpened.front().title, QStringLiteral("Maintenance on Saturday"));

    NoticeCard *welcome = nullptr;
    for (NoticeCard *card : noticePage->cards()) {
        if (card->notice().title == QStringLiteral("Welcome to the demo panel")) {
            welcome = card;
        }
    }
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->findChild<NoticeHtmlContent *>(), nullptr) << "the text is laid out when opened";
    QTest::mouseClick(welcome->card(), Qt::LeftButton);
    EXPECT_TRUE(welcome->expanded());
    auto *text = welcome->findChild<NoticeHtmlContent *>();
    ASSERT_NE(text, nullptr);
    // Opening may take several layout passes. The text is examined once its widget is as high as
    // its content needs at its present width, that is, when no line is cut off.
    ASSERT_TRUE(
        until([&] { return text->isVisible() && text->height() >= text->heightForWidth(text->width()); }));
    bool boldFound = false;
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().text() == QStringLiteral("stand-in")) {
                boldFound = fragment.fragment().charFormat().fontWeight() >= QFont::Bold;
            }
        }
    }
    EXPECT_TRUE(boldFound) << text->toHtml().toStdString();
    EXPECT_FALSE(text->toPlainText().contains(QStringLiteral("**")));
    for (const int width : {1100, 480}) {
        window.resize(width, 900);
        // The cards follow the page's width: none runs past its right edge.
        EXPECT_TRUE(until(
            [&] {
                const QList<NoticeCard *> cards = window.findChildren<NoticeCard *>();
                // At least one card is required, since all_of holds for an empty list. The right
                // edge may lie at 1084 in the 1100 window and at 464 in the 480 one, which leaves
                // 16 pixels of margin.
                return !cards.isEmpty()
                    && std::all_of(cards.begin(), cards.end(), [&](const NoticeCard *card) {
                           return card->mapTo(&window, QPoint(card->width(), 0)).x() <= width - 16;
                       });
            },
            2000))
            << "a notice card wider than the page at " << width;
        shoot(QStringLiteral("panel-notices-%1").arg(width));
    }

    // A picture is decoded at the pixels of its 16:9 box, and again when the box changes.
    vantrel::panel::UserNotice pictured = welcome->notice();
    // A copy of the welcome notice with an id of its own and a picture, so the card under test
    // differs from the one on the page in little more than that.
    pictured.id = 9999;
    pictured.imgUrl = QString::fromStdString(panel->origin()) + QStringLiteral("/_standin/image/4.png");
    auto *withPicture = new NoticeCard(*context, pictured);
    layout->addWidget(withPicture);
    QWidget *box = withPicture->picture();
    ASSERT_NE(box, nullptr);
    auto *image = box->findChild<PanelCachedImage *>();
    ASSERT_NE(image, nullptr);
    // The wanted size comes from the box's width alone, in device pixels: a box 320 wide needs 320
    // by 180 at a ratio of 1, and 480 by 270 at 1.5. The box is read anew at each check, so the
    // same lambda serves after the window has grown.
    const auto decodedAtTheBox = [&] {
        const double ratio = box->devicePixelRatioF();
        const QSize wanted(static_cast<int>(std::lround(box->width() * ratio)),
            static_cast<int>(std::lround(box->width() * 9.0 / 16.0 * ratio)));
        return image->showsImage() && box->width() > 0 && image->loader().image().size() == wanted;
    };
    EXPECT_TRUE(until(decodedAtTheBox)) << image->loader().image().width() << " for " << box->width();
    window.resize(1100, 900);
    EXPECT_TRUE(until(decodedAtTheBox)) << image->loader().image().width() << " for " << box->width();
    delete withPicture;

    struct Row {
        const char *name;
        QString href;
        std::optional<QUrl> opened;
    };
    // An empty third value means that the link must be refused. The row without a scheme expects
    // https in front, and the complete address must come through with its query unchanged.
    const Row rows[] = {
        {"no scheme", QStringLiteral("example.test"), QUrl(QStringLiteral("https://example.test"))},
        {"web", QStringLiteral("https://example.test/a?b=1"),
            QUrl(QStringLiteral("https://example.test/a?b=1"))},
        {"in-page anchor", QStringLiteral("#x"), std::nullopt},
        {"local file", QStringLiteral("file:///etc/passwd"), std::nullopt},
    };
    for (const Row &row : rows) {
        // Cleared for each row, so a link opened by the row before cannot stand in for this one.
        opener.opened.clear();
        // The return value and what really reached the opener are checked separately: a refusal
        // has to leave the opener untouched, not merely answer false.
        EXPECT_EQ(text->openLink(row.href), row.opened.has_value()) << row.name;
        EXPECT_EQ(
            opener.opened.isEmpty() ? std::nullopt : std::optional<QUrl>(opener.opened.last()), row.opened)
            << row.name;
    }
    welcome->toggle();
    EXPECT_FALSE(welcome->expanded());
}

// The run of pixels like the picture's centre, across and down through it: a round mark in the
// stand-in's pictures stays round only if the picture kept its shape.
std::pair<int, int> centreMarkExtent(const QImage &image)
{
    // The colour to look for is taken from the picture's own centre, so the caller needs a picture
    // that is not empty and whose mark covers the middle.
    const QPoint centre(image.width() / 2, image.height() / 2);
    const QColor mark = image.pixelColor(centre);
    const auto like = [&](int x, int y) {
        // The three channel differences are added, and less than 30 counts as the same colour: 10,
        // 10 and 9 still match, 10, 10 and 10 do not. That leaves room for the soft changes that
        // scaling brings.
        const QColor at = image.pixelColor(x, y);
        return std::abs(at.red() - mark.red()) + std::abs(at.green() - mark.green())
            + std::abs(at.blue() - mark.blue())
            < 30;
    };
    // Matching pixels are counted along the whole centre row and then the whole centre column, so
    // equal counts mean a mark as wide as it is high.
    int across = 0;
    for (int x = 0; x < image.width(); ++x) {
        across += like(x, centre.y()) ? 1 : 0;
    }
    int down = 0;
    for (int y = 0; y < image.height(); ++y) {
        down += like(centre.x(), y) ? 1 : 0;
    }
    return {across, down};
}

// Notice pictures that are not 16:9 cover the card's 16:9 box without being stretched, and a
// box that changes size faster than a decode runs is decoded only at its latest size.
TEST_F(AccountPageTest, NoticePicturesKeepTheirShapeAndOnlyTheLatestSizeIsDecoded)
{
    startPanel();
    loadConfig();
    signIn();
    window.resize(480, 900);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    QList<NoticeCard *> cards;
    for (const QString &shape : {QStringLiteral("4x3"), QStringLiteral("1x1")}) {
        vantrel::panel::UserNotice notice;
        // The list grows by one per turn, so the two cards get the ids 500 and 501.
        notice.id = cards.size() + 500;
        notice.title = QStringLiteral("A %1 picture").arg(shape);
        notice.content = QStringLiteral("Body");
        notice.createdAt = 1'700'000'000;
        notice.imgUrl
            = QString::fromStdString(panel->origin()) + QStringLiteral("/_standin/image/5-%1.png").arg(shape);
        auto *card = new NoticeCard(*context, notice);
        auto *image = card->picture()->findChild<PanelCachedImage *>();
        EXPECT_NE(image, nullptr);
        // A missing placeholder becomes a null spinner here, so the check below reports it and the
        // stroke width is read when there is a spinner to read.
        auto *spinner = image->placeholderWidget() != nullptr
            ? image->placeholderWidget()->findChild<kit::CircularProgress *>(
                QStringLiteral("noticeCardSpinner"))
            : nullptr;
        EXPECT_NE(spinner, nullptr) << "the picture waits behind its spinner";
        if (spinner != nullptr) {
            EXPECT_DOUBLE_EQ(spinner->strokeWidth(), 2.4);
        }
        layout->addWidget(card);
        cards.append(card);
    }
    layout->addStretch(1);
    ASSERT_TRUE(window.showActive());
    for (NoticeCard *card : std::as_const(cards)) {
        QWidget *box = card->picture();
        auto *image = box->findChild<PanelCachedImage *>();
        const auto decodedAtTheBox = [&] {
            const double ratio = box->devicePixelRatioF();
            const QSize wanted(static_cast<int>(std::lround(box->width() * ratio)),
                static_cast<int>(std::lround(box->width() * 9.0 / 16.0 * ratio)));
            return image->showsImage() && box->width() > 0 && image->loader().image().size() == wanted;
        };
        ASSERT_TRUE(until(decodedAtTheBox)) << card->notice().title.toStdString();
        // Stretching a 4:3 picture to 16:9 widens it by a third, and a square one by 16/9. Even a
        // mark 11 pixels high, the least the next check lets through, would then be about 14.7
        // across, more than the 3 allowed.
        const auto [across, down] = centreMarkExtent(image->loader().image());
        EXPECT_GT(down, 10);
        EXPECT_NEAR(across, down, 3) << card->notice().title.toStdString() << ": the round mark is stretched";
    }
    shoot(QStringLiteral("panel-notice-pictures-480"));

    // Sizes that come faster than the picture can be had (each step reaches the box before the
    // event loop runs again): only the latest is decoded.
    QWidget *box = cards.front()->picture();
    auto *image = box->findChild<PanelCachedImage *>();
    const QString url = image->url();
    QList<QSize> steps;
    // Thirteen sizes, from 300 by 169 to 420 by 236, each height rounded from 9/16 of its width.
    // They are kept in a list because the same sizes are looked up in the cache afterwards.
    for (int width = 300; width <= 420; width += 10) {
        steps.append(QSize(width, static_cast<int>(std::lround(width * 9.0 / 16.0))));
    }
    // Out of the caches, so the first step waits on the download (a decode of a picture this
    // small may otherwise end before the next step comes).
    imageCache->evict(url);
    for (const QSize &step : std::as_const(steps)) {
        box->resize(step);
    }
    // From here on, sizes are compared in logical pixels without the ratio used above, which is
    // right at a ratio of 1 and nowhere else.
    ASSERT_EQ(box->devicePixelRatioF(), 1.0);
    // The layout then gives the box its own width again: that is the latest size.
    EXPECT_TRUE(until([&] {
        // The box is measured again at each check, since the layout may still be giving it back
        // its width while the picture is fetched.
        return image->loader().status() == PanelImageLoader::Status::ready
            && image->loader().image().size()
            == QSize(box->width(), static_cast<int>(std::lround(box->width() * 9.0 / 16.0)));
    })) << "the latest size is decoded";
    for (const QSize &step : std::as_const(steps)) {
        // If the final width happens to equal one of the steps, that size was rightly decoded and
        // must not count as left behind.
        if (step.width() == box->width()) {
            continue;
        }
        // The cache takes the height before the width, the reverse of QSize's order. Swapped, the
        // lookup would miss, and this check would pass whatever had been decoded.
        EXPECT_FALSE(
            imageCache->cachedImage(url, step.height(), step.width(), vantrel::panel::ImageFit::cover))
            << "decoded at " << step.width() << ", a size already left behind";
    }

    // The picture on disk now, as it mostly is: no download holds the steps back, so a decode
    // started at the first step would run while the others come. None of the burst's sizes is
    // decoded, the first included: only the size the box has once the event loop runs again.
    ASSERT_TRUE(QFile::exists(imageCache->fileFor(url)));
    // Decoded pictures are dropped, so one found at a step's size below must come from this second
    // burst and not from the first.
    imageCache->clearDecoded();
    for (const QSize &step : std::as_const(steps)) {
        box->resize(step);
    }
    // The same end state as after the download is asked for; the wait also gives any decode
    // started too early time to land in the cache, where the loop below would find it.
    EXPECT_TRUE(until([&] {
        return image->loader().status() == PanelImageLoader::Status::ready
            && image->loader().image().size()
            == QSize(box->width(), static_cast<int>(std::lround(box->width() * 9.0 / 16.0)));
    })) << "the latest size is decoded";
    for (const QSize &step : std::as_const(steps)) {
        if (step.width() == box->width()) {
            continue;
        }
        EXPECT_FALSE(
            imageCache->cachedImage(url, step.height(), step.width(), vantrel::panel::ImageFit::cover))
            << "decoded from the file at " << step.width() << ", a size already left behind";
    }
}

// Without an account the notice centre shows its empty state, 0.28 of the height down.
TEST_F(AccountPageTest, NoticeCentreWithoutNoticesShowsItsEmptyStateLowOnThePage)
{
    // The configuration is loaded but nobody signs in, so there are no notices to show.
    startPanel();
    loadConfig();
    window.resize(480, 800);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *noticePage = new NoticePage(*context);
    layout->addWidget(noticePage, 1);
    ASSERT_TRUE(window.showActive());
    QWidget *empty = nullptr;
    ASSERT_TRUE(until([&] {
        for (QWidget *each : noticePage->findChildren<QWidget *>()) {
            // Found by its accessible name, which is the localized text for "no notices", so the
            // search follows the language in use and also shows that the empty state has a name
            // for screen readers.
            if (each->isVisible() && each->accessibleName() == i18n::appLocalizations().noNotice()) {
                empty = each;
            }
        }
        // A widget that has not been laid out yet may be visible at a small height. Above 200 it
        // has been given the page's room, and a share of its height means something.
        return empty != nullptr && empty->height() > 200;
    }));
    // The first inked row is the bell's top, a few pixels of the glyph's own margin below the line.
    const QImage picture = empty->grab().toImage();
    // The top left pixel is taken as the ground colour; any pixel that differs from it counts as
    // ink.
    const QRgb ground = picture.pixel(0, 0);
    // -1 stands for no ink found. It also ends the outer loop at the first inked row, and a blank
    // picture keeps it and fails the lower bound below.
    int firstInk = -1;
    for (int y = 0; y < picture.height() && firstInk < 0; ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != ground) {
                firstInk = y;
                break;
            }
        }
    }
    const double ratio = picture.devicePixelRatio();
    // firstInk counts device pixels, so the line is converted as well. For an empty state 800 high
    // at a ratio of 1 the line is at 224, and the first ink may lie from 223 up to, but not at,
    // 234.
    const double line = empty->height() * 0.28 * ratio;
    EXPECT_GE(firstInk, line - 1) << empty->height();
    EXPECT_LT(firstInk, line + 10 * ratio) << empty->height();
    shoot(QStringLiteral("panel-notices-empty"));
}

} // namespace
} // namespace vantrel::ui::panel::test
