// What the user typed is asked about on every road, through the client's own window: a form is
// typed into, then each road of its row is taken in turn on the same client (back, the account
// page's sign-out, a session the panel ended, an accepted password change, the tray's Exit, a close
// that ends the client), and each asks with its question; the answer given is done. Roads that keep
// the form come first, the one that ends the session or the client last. Among the forms is a page
// added later with a field and no guard: it is asked about by default, unless the one list of
// unasked parts names it, as it names the password change's page, which goes unasked. A question
// that waits stays in view whatever the user does meanwhile.
#include "PanelShellFixture.h"

#include "async/UncaughtError.h"
#include "ui/profiles/ProfilesView.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vantrel::ui::shell::test {
namespace {

const QString kSubject = QStringLiteral("The node in Tokyo drops every evening");
const QString kCoupon = QStringLiteral("TYPED-COUPON");
const QString kEmail = QStringLiteral("typed@example.test");

enum class Form {
    newTicket,
    // A page as a screen added later would push it over the profiles: a field, no guard.
    pageAddedLater,
    couponOnThePurchaseSheet,
    // Signed out: the registration form first, the reset form once that one is discarded.
    signedOutForms,
    // The password change's page, which the one list of unasked parts names.
    changePassword,
};

enum class Way { back, signOut, sessionEnds, passwordChange, trayExit, close };
enum class Answer {
    stay,
    discard,
    copy,
    // Nothing is asked: the road goes at once.
    none,
};

struct Step {
    Way way;
    Answer answer;
    // While the question waits, the user goes elsewhere first (`wanderWhileAsked`).
    bool wander = false;
};

struct Row {
    const char *name;
    Form form;
    std::vector<Step> steps;
};

// Named in a failure's trace and in the case's description.
const char *nameOf(Way way)
{
    switch (way) {
    case Way::back:
        return "back";
    case Way::signOut:
        return "the account page's sign-out";
    case Way::sessionEnds:
        return "a session the panel ended";
    case Way::passwordChange:
        return "an accepted password change";
    case Way::trayExit:
        return "the tray's Exit";
    case Way::close:
        return "a close that ends the client";
    }
    return "";
}

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

bool ends(Way way)
{
    return way == Way::sessionEnds || way == Way::passwordChange;
}

class TypedIsAsked : public PanelShellTest, public ::testing::WithParamInterface<Row> {
protected:
    void typeInto(QPointer<QWidget> &form)
    {
        switch (GetParam().form) {
        case Form::newTicket:
            ASSERT_NO_FATAL_FAILURE(typeANewTicket(form, kSubject));
            typed = kSubject;
            break;
        case Form::pageAddedLater:
            ASSERT_NO_FATAL_FAILURE(typeANewPage(form));
            typed = kSubject;
            break;
        case Form::couponOnThePurchaseSheet:
            ASSERT_NO_FATAL_FAILURE(typeACoupon(form));
            typed = kCoupon;
            break;
        case Form::signedOutForms:
            ASSERT_NO_FATAL_FAILURE(typeSignedOut(form));
            typed = kEmail;
            break;
        case Form::changePassword: {
            QPointer<panel::ChangePasswordPage> change;
            ASSERT_NO_FATAL_FAILURE(openChangePassword(change));
            form = change.data();
            change->currentField()->editor()->setFocus();
            QTest::keyClicks(change->currentField()->editor(), kNewPassword);
            typed.clear();
            break;
        }
        }
    }

    void typeANewPage(QPointer<QWidget> &form)
    {
        ASSERT_NO_FATAL_FAILURE(choose(PageLabel::profiles));
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("aPageAddedLater"));
        auto *field = new QLineEdit(page);
        field->setGeometry(20, 80, 400, 32);
        form = page;
        auto *profiles = shownIn<profiles::ProfilesView>(window());
        ASSERT_NE(profiles, nullptr);
        async::detach(kit::BaseNavigator::pushPage(profiles, page));
        ASSERT_TRUE(until([&] { return field->isVisible(); }));
        field->setFocus();
        QTest::keyClicks(field, kSubject);
    }

    // The shop, the first plan's Buy; the coupon typed on its sheet.
    void typeACoupon(QPointer<QWidget> &form)
    {
        ASSERT_NO_FATAL_FAILURE(choose(PageLabel::shop));
        QAbstractButton *buy = nullptr;
        ASSERT_TRUE(
            until([&] { return (buy = shownIn<QAbstractButton>(window(), QStringLiteral("plan-buy"))); }));
        clickCentre(buy);
        QWidget *coupon = nullptr;
        ASSERT_TRUE(
            until([&] { return (coupon = shownIn<QWidget>(window(), QStringLiteral("coupon-field"))); }));
        auto *editor = coupon->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        form = editor;
        editor->setFocus();
        QTest::keyClicks(editor, kCoupon);
    }

    // Signed out with nothing typed; on the sign-in page, Register (or, once the registration was
    // discarded, Forgot password); the e-mail typed into its form.
    void typeSignedOut(QPointer<QWidget> &form)
    {
        if (signedIn()) {
            ASSERT_NO_FATAL_FAILURE(signOut());
            ASSERT_TRUE(until([&] { return !signedIn(); }, 50));
        }
        const QString link
            = signedOutForms++ == 0 ? QStringLiteral("registerLink") : QStringLiteral("forgotLink");
        QAbstractButton *open = nullptr;
        ASSERT_TRUE(until([&] { return (open = shownIn<QAbstractButton>(window(), link)) != nullptr; }, 50));
        clickCentre(open);
        const QString page = link == QStringLiteral("registerLink")
            ? QStringLiteral("v2boardRegisterPage")
            : QStringLiteral("v2boardForgetPasswordPage");
        QWidget *shown = nullptr;
        ASSERT_TRUE(until([&] { return (shown = shownIn<QWidget>(window(), page)) != nullptr; }));
        QLineEdit *email = nullptr;
        ASSERT_TRUE(until([&] {
            for (auto *editor : shown->findChildren<QLineEdit *>()) {
                email = email == nullptr && editor->isVisible() && !editor->isReadOnly() ? editor : email;
            }
            return email != nullptr;
        }));
        form = shown;
        email->setFocus();
        QTest::keyClicks(email, kEmail);
    }

    void back()
    {
        switch (GetParam().form) {
        case Form::couponOnThePurchaseSheet:
            clickCentre(shownIn<QAbstractButton>(window(), QStringLiteral("sheet-close")));
            break;
        case Form::signedOutForms:
            // The form scrolls: the press reaches the button through the screen.
            ASSERT_TRUE(vantrel::test::clickAsUser(
                shownIn<QAbstractButton>(window(), QStringLiteral("authBackToLogin")), 10000));
            break;
        default:
            QTest::keyClick(&window(), Qt::Key_Left, Qt::AltModifier);
            break;
        }
    }

    // The panel ends the session; it is met where the form does not cover it: the dashboard's node
    // tile as it updates the nodes, or the account page's refresh.
    void sessionEnds()
    {
        s_panel->advanceClock(60LL * 24 * 3600);
        switch (GetParam().form) {
        case Form::pageAddedLater:
            ASSERT_NO_FATAL_FAILURE(sessionEndsOnTheAccountPagesRefresh());
            return;
        default:
            break;
        }
        ASSERT_NO_FATAL_FAILURE(choose(PageLabel::dashboard));
        QWidget *tile = nullptr;
        ASSERT_TRUE(until([&] {
            return (tile = shownIn<QWidget>(window(), QStringLiteral("nodeSelectCard"))) != nullptr;
        }));
        clickCentre(tile);
        QWidget *update = nullptr;
        ASSERT_TRUE(until(
            [&] { return (update = shownIn<QWidget>(window(), QStringLiteral("updateNodes"))) != nullptr; }));
        clickCentre(update->findChild<QAbstractButton *>());
    }

    void take(Way way)
    {
        switch (way) {
        case Way::back:
            back();
            break;
        case Way::signOut:
            ASSERT_NO_FATAL_FAILURE(signOut());
            break;
        case Way::sessionEnds:
            ASSERT_NO_FATAL_FAILURE(sessionEnds());
            break;
        case Way::passwordChange:
            ASSERT_NO_FATAL_FAILURE(changeThePassword());
            break;
        case Way::trayExit:
            ASSERT_NO_FATAL_FAILURE(exitFromTheTray());
            break;
        case Way::close:
            // A close that ends the client rather than hiding it in the tray.
            editApp([](model::AppSettingProps &settings) { settings.minimizeOnExit = false; });
            clickCentre(shell->header().findChild<QAbstractButton *>(QStringLiteral("close")));
            break;
        }
    }

    // While the question waits, the user goes elsewhere: another page pressed in the rail, the
    // window narrowed and widened again, a setting that takes the page asked on out of the
    // navigation and puts it back. The question stays in view through each.
    void wanderWhileAsked(const QString &question)
    {
        const auto stillAsked = [&](const char *after) {
            for (int turn = 0; turn < 10; ++turn) {
                clock.advance(10ms);
                QCoreApplication::processEvents();
            }
            EXPECT_NE(shownMessage(question), nullptr) << "the question stays in view after " << after;
        };
        ASSERT_NO_FATAL_FAILURE(pressInTheRail(PageLabel::dashboard));
        stillAsked("another page was chosen");
        ASSERT_NO_FATAL_FAILURE(resizeTo(480));
        stillAsked("the window narrowed");
        ASSERT_NO_FATAL_FAILURE(resizeTo(1040));
        stillAsked("the window widened");
        editApp([](model::AppSettingProps &settings) { settings.openProfiles = false; });
        ASSERT_TRUE(until([&] { return !railPages().contains(PageLabel::profiles); }));
        stillAsked("a setting took the page out of the navigation");
        editApp([](model::AppSettingProps &settings) { settings.openProfiles = true; });
        ASSERT_TRUE(until([&] { return railPages().contains(PageLabel::profiles); }));
        stillAsked("the setting put it back");
        ASSERT_NO_FATAL_FAILURE(pressInTheRail(PageLabel::account));
        stillAsked("a second page was chosen");
    }

    bool exited() { return !exitCodes.empty() || !window().isVisible(); }

    // The form is gone, or hidden under the page it was left on.
    static bool gone(const QPointer<QWidget> &form) { return form.isNull() || !form->isVisible(); }

    QString typed;
    int signedOutForms = 0;
};

TEST_P(TypedIsAsked, EveryRoadAsksAndTheAnswerIsDone)
{
    QPointer<QWidget> form;
    ASSERT_NO_FATAL_FAILURE(typeInto(form));
    ASSERT_FALSE(form.isNull());
    bool shot = false;
    for (const Step &step : GetParam().steps) {
        SCOPED_TRACE(nameOf(step.way));
        if (gone(form)) {
            ASSERT_NO_FATAL_FAILURE(typeInto(form));
        }
        QGuiApplication::clipboard()->clear();
        const bool wasSignedIn = signedIn();
        ASSERT_NO_FATAL_FAILURE(take(step.way));
        if (step.answer == Answer::none) {
            const bool exits = step.way == Way::trayExit || step.way == Way::close;
            ASSERT_TRUE(until([&] { return exits ? exited() : gone(form); }, 50)) << "the road goes at once";
            EXPECT_EQ(shownMessage(texts().typedNotSaved()), nullptr) << "and asks nothing";
            continue;
        }
        const QString question = ends(step.way) ? texts().typedMustClose() : texts().typedNotSaved();
        ASSERT_TRUE(until([&] { return shownMessage(question) != nullptr; }, 50)) << "the road asks";
        ASSERT_TRUE(exitCodes.empty()) << "the road waits for the answer";
        if (ends(step.way)) {
            EXPECT_NE(shownMessage(typed), nullptr) << "the question shows what was typed";
            EXPECT_EQ(shownButton(texts().stay()), nullptr) << "the session cannot be kept";
        }
        if (step.wander) {
            ASSERT_NO_FATAL_FAILURE(wanderWhileAsked(question));
            ASSERT_TRUE(exitCodes.empty() && signedIn() == wasSignedIn) << "the road still waits";
        }
        if (!shot) {
            shot = true;
            shoot(QStringLiteral("typed-asked-") + QLatin1String(GetParam().name));
        }
        switch (step.answer) {
        case Answer::stay:
            press(texts().stay());
            ASSERT_TRUE(until([&] { return shownMessage(question) == nullptr; }));
            // Long enough for a road that went on to have ended.
            ASSERT_FALSE(until([&] { return exited() || gone(form) || signedIn() != wasSignedIn; }, 50, 1000))
                << "Stay keeps the form, the session and the client";
            break;
        case Answer::discard:
            press(texts().discard());
            if (step.way == Way::trayExit || step.way == Way::close) {
                ASSERT_TRUE(until([&] { return exited(); }, 50)) << "Discard lets the exit go on";
            } else if (step.way == Way::back) {
                ASSERT_TRUE(until([&] { return gone(form); })) << "Discard closes the form";
                EXPECT_EQ(signedIn(), wasSignedIn);
            } else {
                ASSERT_TRUE(until([&] { return !signedIn(); }, 50)) << "the sign-out goes on once answered";
            }
            break;
        case Answer::none:
            break;
        case Answer::copy:
            press(texts().copy());
            ASSERT_TRUE(until([&] { return !signedIn(); }, 50)) << "the session's end goes on";
            EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(typed))
                << "what was typed is taken along";
            break;
        }
    }
}

// Each form meets every road it can meet; a road that ends the session or the client ends its row,
// so the rows are as few as the ends. (The new-ticket form covers the account page: no user signs
// out or changes the password with it open.)
INSTANTIATE_TEST_SUITE_P(Roads, TypedIsAsked,
    ::testing::Values(Row {"newTicket", Form::newTicket,
                          {{Way::back, Answer::stay}, {Way::trayExit, Answer::stay},
                              {Way::back, Answer::discard}, {Way::sessionEnds, Answer::copy}}},
        Row {"newTicketTrayExit", Form::newTicket, {{Way::trayExit, Answer::discard}}},
        Row {"pageAddedLater", Form::pageAddedLater,
            {{Way::back, Answer::stay}, {Way::signOut, Answer::stay}, {Way::trayExit, Answer::stay},
                {Way::back, Answer::discard}, {Way::passwordChange, Answer::copy}}},
        Row {"pageAddedLaterSessionEnds", Form::pageAddedLater, {{Way::sessionEnds, Answer::copy}}},
        // The user goes elsewhere while the sign-out's question waits, and answers it then.
        Row {"pageAddedLaterSignOut", Form::pageAddedLater, {{Way::signOut, Answer::discard, true}}},
        Row {"coupon", Form::couponOnThePurchaseSheet,
            {{Way::back, Answer::stay}, {Way::trayExit, Answer::stay}, {Way::close, Answer::discard}}},
        Row {"signedOutForms", Form::signedOutForms,
            {{Way::close, Answer::stay}, {Way::trayExit, Answer::stay}, {Way::back, Answer::discard},
                {Way::trayExit, Answer::stay}, {Way::close, Answer::discard}}},
        // On the one list of unasked parts: a password typed there goes with the page unasked.
        Row {"changePasswordUnasked", Form::changePassword,
            {{Way::back, Answer::none}, {Way::trayExit, Answer::none}}}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vantrel::ui::shell::test
