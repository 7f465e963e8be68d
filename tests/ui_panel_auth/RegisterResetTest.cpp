/*
 * Drives the registration and password reset pages by clicks and key presses against a started
 * panel, from the sign-in page and back to it. Each test starts the panel, makes its configuration
 * changes, and only then calls signInPage(), which waits for the configuration to load. The forms
 * are submitted with fields still missing, so focus and error text show which field is asked for
 * next. The two flows that complete end with a direct user->login(), which proves that the panel
 * took the new password.
 */
#include "AuthFixture.h"

#include "ui/panel/auth/AuthControls.h"
#include "ui/panel/auth/AuthEmailSuffixSelector.h"
#include "ui/panel/auth/V2boardForgetPasswordPage.h"
#include "ui/panel/auth/V2boardLoginPage.h"
#include "ui/panel/auth/V2boardRegisterPage.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>

namespace vantrel::ui::panel::test {
namespace {

class RegisterResetTest : public AuthTest {
protected:
    // The start-up page with the configuration loaded and the sign-in page shown.
    V2boardLoginPage &signInPage()
    {
        V2boardStartupPage &page = makeStartup();
        // hasFocus() is true only inside the active window, so the focus checks in the tests
        // depend on this.
        EXPECT_TRUE(window.showActive());
        page.start();
        // The busy test comes first, so loginPage() is not read until start-up has finished.
        EXPECT_TRUE(until([&] { return !page.startupBusy() && page.loginPage()->status().configLoaded; }, 0));
        return *page.loginPage();
    }

    // Polls the top page until it casts to Page. The result is null if that never happens, so
    // callers assert on it before use.
    template <typename Page> Page *opened()
    {
        Page *page = nullptr;
        EXPECT_TRUE(until([&] { return (page = qobject_cast<Page *>(topAuthPage())) != nullptr; }, 20));
        return page;
    }

    // Sends key events one character at a time, as a user would, instead of replacing the text
    // with setText().
    void type(QLineEdit *editor, const QString &text)
    {
        editor->setFocus();
        QTest::keyClicks(editor, text);
    }
};

TEST_F(RegisterResetTest, WhitelistRegistrationSplitsThePastedAddressAndReturnsToSignIn)
{
    startPanel();
    ASSERT_EQ(
        panel->postJson("/_standin/config", {{"email_whitelist_suffix", {"a.test", "b.test"}}}).status, 200);
    V2boardLoginPage &login = signInPage();
    login.registerLink()->click();
    V2boardRegisterPage *page = opened<V2boardRegisterPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(until([&] { return !page->loading(); }, 20));
    ASSERT_EQ(page->guestError(), std::nullopt);
    // The first suffix of the list is preselected, so the paste below has to move the selection to
    // the second one.
    EXPECT_EQ(page->selectedDomain(), QStringLiteral("a.test"));
    EXPECT_EQ(page->suffixSelector()->menuItems().size(), 2);

    // Every field at fault, then one after another: the focus goes to the first of them.
    page->submitButton()->click();
    EXPECT_TRUE(page->emailInput()->editor()->hasFocus());
    QApplication::clipboard()->setText(QStringLiteral("x@b.test"));
    page->emailInput()->editor()->paste();
    // The paste is split at the @: "x" stays in the editor, "b.test" becomes the selected suffix,
    // and fullEmail() joins them again.
    EXPECT_EQ(page->emailInput()->text(), QStringLiteral("x"));
    EXPECT_EQ(page->selectedDomain(), QStringLiteral("b.test"));
    EXPECT_EQ(page->fullEmail(), QStringLiteral("x@b.test"));
    page->submitButton()->click();
    // Code and password are both empty here, and the code is asked for first.
    EXPECT_TRUE(page->codeField()->field()->editor()->hasFocus());
    EXPECT_EQ(page->codeField()->field()->errorText(), QStringLiteral("Please enter verification code"));

    page->codeField()->sendButton()->click();
    // The countdown standing at 60 is the sign that the send went through, so the mail is looked
    // up only after it.
    ASSERT_TRUE(until([&] { return page->codeField()->sendButton()->secondsLeft() == 60; }, 0));
    const QString code = mailedCode(QStringLiteral("x@b.test"), "register");
    ASSERT_FALSE(code.isEmpty()) << "the code went to the whole address";
    type(page->codeField()->field()->editor(), code);
    page->submitButton()->click();
    EXPECT_TRUE(page->passwordField()->field()->editor()->hasFocus());
    type(page->passwordField()->field()->editor(), QStringLiteral("fresh-pass-1"));

    // Success may delete the page. QPointer turns null in that case, while the raw pointer would
    // dangle, so page is not used after the submit.
    QPointer<V2boardRegisterPage> alive(page);
    // The spy must exist before the click, or a message shown early would be missed.
    QSignalSpy shown(snackBars.get(), &kit::SnackBarHost::shown);
    page->submitButton()->click();
    ASSERT_TRUE(until([&] { return alive == nullptr || topAuthPage() == &login; }, 20));
    ASSERT_TRUE(until([&] { return !shown.isEmpty(); }, 0));
    EXPECT_EQ(shown.last().first().toString(), QStringLiteral("Registration successful"));
    EXPECT_FALSE(startup->showsHome()) << "registration leaves the sign-in page in place";
    const bool signedIn
        = wait(user->login(QStringLiteral("x@b.test"), QStringLiteral("fresh-pass-1"), false, false));
    EXPECT_TRUE(signedIn);
}

TEST_F(RegisterResetTest, ForcedInviteCodeIsAskedForLast)
{
    startPanel();
    // Set before signInPage() so that the configuration it loads already demands an invite code.
    ASSERT_EQ(panel->postJson("/_standin/config", {{"is_invite_force", 1}}).status, 200);
    V2boardLoginPage &login = signInPage();
    login.registerLink()->click();
    V2boardRegisterPage *page = opened<V2boardRegisterPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(until([&] { return !page->loading(); }, 20));
    type(page->emailInput()->editor(), QStringLiteral("y@vantrel.test"));
    // No code was requested. Any filled-in value will do, because the form stops at the empty
    // invite field right after the click.
    type(page->codeField()->field()->editor(), QStringLiteral("123456"));
    type(page->passwordField()->field()->editor(), QStringLiteral("fresh-pass-2"));
    page->submitButton()->click();
    EXPECT_TRUE(page->inviteField()->editor()->hasFocus());
    EXPECT_EQ(page->inviteField()->errorText(), QStringLiteral("Enter invite code"));
}

TEST_F(RegisterResetTest, ResetWantsTheCodeAndTheNewPasswordSignsIn)
{
    startPanel();
    V2boardLoginPage &login = signInPage();
    // Differs from the address being reset, so the check at the end can tell that the reset left
    // this field alone.
    login.emailField()->field()->setText(QStringLiteral("kept@vantrel.test"));
    login.forgotLink()->click();
    V2boardForgetPasswordPage *page = opened<V2boardForgetPasswordPage>();
    ASSERT_NE(page, nullptr);
    const QString email = QString::fromLatin1(PanelProcess::kDemoEmail);
    type(page->emailField()->field()->editor(), email);
    // Filled before the first submit, which leaves the code as the one missing entry.
    type(page->passwordField()->field()->editor(), QStringLiteral("renewed-pass-1"));
    page->submitButton()->click();
    EXPECT_TRUE(page->codeField()->field()->editor()->hasFocus());
    EXPECT_EQ(page->codeField()->field()->errorText(), QStringLiteral("Please enter verification code"));

    page->codeField()->sendButton()->click();
    ASSERT_TRUE(until([&] { return page->codeField()->sendButton()->secondsLeft() == 60; }, 0));
    type(page->codeField()->field()->editor(), mailedCode(email, "reset"));
    QPointer<V2boardForgetPasswordPage> alive(page);
    page->submitButton()->click();
    ASSERT_TRUE(until([&] { return alive == nullptr || topAuthPage() == &login; }, 20));
    EXPECT_EQ(login.emailField()->field()->text(), QStringLiteral("kept@vantrel.test"));
    const bool signedIn = wait(user->login(email, QStringLiteral("renewed-pass-1"), false, false));
    EXPECT_TRUE(signedIn);
}

} // namespace
} // namespace vantrel::ui::panel::test
