// Nothing the user typed goes unasked, on the client the program builds: its graph on virtual time
// with the stand-in core, the stand-in panel's demo account signed in, and the window over them with
// the real panel pages. What is typed (a reply on a ticket, a script on the dashboard) is taken down
// every road that ends pages: the account page's own sign-out, a session the panel ended, found by a
// refresh, the password change, and the tray's Exit. Each road keeps it, saves it with the user's word,
// or lets it go with the user's word.
#include "PanelShellFixture.h"

#include <gtest/gtest.h>

namespace vantrel::ui::shell::test {
namespace {

using NothingTypedIsDropped = PanelShellTest;

// A reply typed on a ticket stays on every road that only changes what the window shows; once the
// panel has ended the session it can no longer be sent, and the page cannot stay: its question says
// so and offers the reply for copying before the pages go.
TEST_F(NothingTypedIsDropped, ATicketReplyStaysOnEveryRoadAndIsOfferedForCopyOnceTheSessionEnded)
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
    QGuiApplication::clipboard()->clear();

    // The node tile's update, on the dashboard, meets the ended session.
    s_panel->advanceClock(60LL * 24 * 3600);
    ASSERT_NO_FATAL_FAILURE(choose(PageLabel::dashboard));
    QWidget *tile = nullptr;
    ASSERT_TRUE(until(
        [&] { return (tile = shownIn<QWidget>(window(), QStringLiteral("nodeSelectCard"))) != nullptr; }));
    clickCentre(tile);
    QWidget *update = nullptr;
    ASSERT_TRUE(until(
        [&] { return (update = shownIn<QWidget>(window(), QStringLiteral("updateNodes"))) != nullptr; }));
    clickCentre(update->findChild<QAbstractButton *>());

    ASSERT_TRUE(until([&] { return shownMessage(kReply) != nullptr; }, 50)) << "the reply is asked about";
    EXPECT_FALSE(graph->user().state().isLoggedIn);
    EXPECT_TRUE(shell->hasHomePage()) << "the pages wait for the answer";
    EXPECT_EQ(currentPage(), PageLabel::account) << "on the page the reply was left on";
    EXPECT_EQ(shownButton(texts().send()), nullptr) << "it can no longer be sent";
    EXPECT_EQ(shownButton(texts().cancel()), nullptr) << "the session cannot be kept";
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("session-ended-ticket-reply")));
    clickCentre(shownButton(texts().copy()));
    ASSERT_TRUE(until([&] { return !shell->hasHomePage(); }, 50)) << "then the pages go";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kReply);
}

// A reply typed on a ticket is asked about with the three answers a user needs, on back as on the
// tray's Exit: Stay keeps the client running with the reply, Discard leaves it unsent and the road
// goes on, Send sends it first.
TEST_F(NothingTypedIsDropped, TheTicketReplyIsAskedWithStayDiscardAndSend)
{
    panel::TicketListPage *list = nullptr;
    ASSERT_NO_FATAL_FAILURE(openMyTickets(list));
    QPointer<panel::TicketDetailPage> ticket;
    ASSERT_NO_FATAL_FAILURE(replyOnTheOpenTicket(list, ticket));
    ASSERT_TRUE(ticket->ticket().has_value());
    const qint64 id = ticket->ticket()->id;
    const std::size_t sent = messagesOnThePanel(id).size();
    const auto question = [&] { return shownMessage(texts().saveChanges()); };

    ASSERT_NO_FATAL_FAILURE(exitFromTheTray());
    ASSERT_TRUE(until([&] { return question() != nullptr; })) << "the ticket asks before the client ends";
    EXPECT_NE(shownButton(texts().discard()), nullptr);
    EXPECT_NE(shownButton(texts().send()), nullptr);
    EXPECT_EQ(shownButton(texts().cancel()), nullptr) << "three answers, and no others";
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("tray-exit-asks-ticket-reply")));
    ASSERT_NO_FATAL_FAILURE(press(texts().stay()));
    ASSERT_TRUE(until([&] { return question() == nullptr; }));
    // Long enough for an exit that went on to have ended.
    ASSERT_FALSE(until([&] { return !exitCodes.empty() || ticket.isNull(); }, 50, 2000));
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(ticket->replyField()->text(), kReply);

    QTest::keyClick(&window(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(until([&] { return question() != nullptr; })) << "back asks";
    ASSERT_NO_FATAL_FAILURE(press(texts().discard()));
    ASSERT_TRUE(until([&] { return ticket.isNull() || !ticket->isVisible(); })) << "Discard goes back";
    EXPECT_EQ(messagesOnThePanel(id).size(), sent) << "nothing was sent";

    ASSERT_NO_FATAL_FAILURE(replyOnTheOpenTicket(list, ticket));
    ASSERT_NO_FATAL_FAILURE(exitFromTheTray());
    ASSERT_TRUE(until([&] { return question() != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(press(texts().send()));
    ASSERT_TRUE(until([&] { return !window().isVisible(); }, 50)) << "then the exit goes on";
    const std::vector<std::string> messages = messagesOnThePanel(id);
    ASSERT_EQ(messages.size(), sent + 1);
    EXPECT_EQ(messages.back(), kReply.toStdString()) << "the reply was sent first";
}

// Back on the script editor asks its question; the user leaves it open, goes to the account page and
// signs out. The sign-out does not answer it for the user: the question is shown again where it was
// left, the script is still there, and the session is kept.
TEST_F(NothingTypedIsDropped, AQuestionLeftOpenIsNotAnsweredByASignOut)
{
    QPointer<editor::EditorPage> scriptEditor;
    ASSERT_NO_FATAL_FAILURE(openDashboardEditor(scriptEditor));
    const QString typed = scriptEditor->text();
    const auto question = [&] { return shownMessage(texts().saveChanges()); };
    scriptEditor->titleField()->setFocus();
    QTest::keyClick(&window(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(until([&] { return question() != nullptr; })) << "back asks";

    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_TRUE(until([&] { return currentPage() == PageLabel::dashboard && question() != nullptr; }))
        << "the question is shown where it was left";
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("sign-out-meets-open-question")));
    // Long enough for a sign-out that went on to have ended.
    ASSERT_FALSE(until([&] { return !signedIn() || scriptEditor.isNull(); }, 50, 2000));
    EXPECT_EQ(scriptEditor->text(), typed);
    EXPECT_TRUE(scripts().isEmpty()) << "nothing was saved for the user";
}

// A password change the panel refuses (the current password is wrong) ends nothing: no page is
// asked about or closed, and the session stays.
TEST_F(NothingTypedIsDropped, ARefusedPasswordChangeLeavesEveryPageAsItWas)
{
    QPointer<editor::EditorPage> scriptEditor;
    ASSERT_NO_FATAL_FAILURE(openDashboardEditor(scriptEditor));
    const QString typed = scriptEditor->text();
    QPointer<panel::ChangePasswordPage> change;
    ASSERT_NO_FATAL_FAILURE(openChangePassword(change));
    QTest::keyClicks(change->currentField()->editor(), QStringLiteral("not-the-password"));
    QTest::keyClicks(change->newField()->editor(), QStringLiteral("a-new-password"));
    QTest::keyClicks(change->confirmField()->editor(), QStringLiteral("a-new-password"));
    clickCentre(change->submitButton());
    ASSERT_TRUE(change->submitting()) << "sent at once, nothing asked first";
    EXPECT_FALSE(change->submitButton()->isEnabled()) << "pressed once per change";
    ASSERT_TRUE(until([&] { return !change->submitting(); }, 50)) << "answered";

    EXPECT_EQ(shownMessage(texts().saveChanges()), nullptr) << "nothing is asked";
    EXPECT_TRUE(change->isVisible()) << "the change page stays";
    EXPECT_EQ(currentPage(), PageLabel::account);
    EXPECT_TRUE(signedIn());
    ASSERT_FALSE(scriptEditor.isNull());
    EXPECT_EQ(scriptEditor->text(), typed);
}

// The tray's Exit asks about the script left on the dashboard: Cancel keeps the client running with
// it.
TEST_F(NothingTypedIsDropped, TheTraysExitAsksAboutTheScriptAndCancelKeepsTheClientRunning)
{
    QPointer<editor::EditorPage> scriptEditor;
    ASSERT_NO_FATAL_FAILURE(openDashboardEditor(scriptEditor));
    const QString typed = scriptEditor->text();
    ASSERT_NO_FATAL_FAILURE(choose(PageLabel::shop));
    const auto question = [&] { return shownMessage(texts().saveChanges()); };

    ASSERT_NO_FATAL_FAILURE(exitFromTheTray());
    ASSERT_TRUE(until([&] { return question() != nullptr; })) << "the editor asks before the client ends";
    EXPECT_EQ(currentPage(), PageLabel::dashboard) << "on the page the editor was left on";
    clickCentre(shownButton(texts().cancel()));
    ASSERT_TRUE(until([&] { return question() == nullptr; }));
    ASSERT_FALSE(until([&] { return !exitCodes.empty() || scriptEditor.isNull(); }, 50, 2000));
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(scriptEditor->text(), typed);
}

// The rule dialog over the added rules holds the rule being composed: a sign-out does not close it
// for the user. It is shown where it was left, with what was typed, and the session is kept.
TEST_F(NothingTypedIsDropped, ASignOutShowsTheRuleDialogLeftOpenAndStays)
{
    ASSERT_NO_FATAL_FAILURE(openDrawerCard(QStringLiteral("addedRulesCard")));
    QAbstractButton *add = nullptr;
    ASSERT_TRUE(until([&] { return (add = shownButton(texts().add())) != nullptr; }));
    clickCentre(add);
    QPointer<rules::AddOrEditRuleDialog> dialog;
    ASSERT_TRUE(until([&] { return (dialog = shownIn<rules::AddOrEditRuleDialog>(window())) != nullptr; }));
    const QString typed = QStringLiteral("example.test");
    QTest::keyClicks(dialog->contentField()->editor(), typed);

    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_TRUE(until([&] { return currentPage() == PageLabel::dashboard; })) << "shown where it was left";
    ASSERT_FALSE(until([&] { return !signedIn() || dialog.isNull() || !dialog->isVisible(); }, 50, 2000));
    EXPECT_EQ(dialog->contentField()->text(), typed);
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("sign-out-meets-rule-dialog")));
}

} // namespace
} // namespace vantrel::ui::shell::test
