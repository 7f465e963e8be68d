// The ticket list, creation and conversation pages against the stand-in panel of both kinds.
#include "InviteTicketsFixture.h"

#include "async/UncaughtError.h"
#include "i18n/CatalogueRegistry.h"
#include "i18n/LocalizedText.h"
#include "i18n/MessageLookup.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Fab.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/painted/CommonTabBar.h"
#include "ui/panel/common/PanelRefreshHelper.h"
#include "ui/panel/support/TicketCreatePage.h"
#include "ui/panel/support/TicketDetailPage.h"
#include "ui/panel/support/TicketListPage.h"
#include "ui/panel/support/TicketParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>

namespace vantrel::ui::panel::test {
namespace {

// Asks for the catalogue at each call, so an expectation written with it follows the language
// loaded at that moment.
i18n::AppLocalizations texts()
{
    return i18n::appLocalizations();
}

// A status of 1 gives closed whether or not support has answered; with status 0 the answered flag
// picks between replied and pending. Levels 0 to 2 have their own words, and the numbers just
// outside that range, 3 and -1, fall back to the unknown text.
TEST(TicketTexts, StatusPrecedenceAndLevels)
{
    struct Row {
        qint64 status;
        bool answered;
        TicketStatusKind kind;
    };
    for (const Row &row : {Row {1, true, TicketStatusKind::closed}, Row {1, false, TicketStatusKind::closed},
             Row {0, true, TicketStatusKind::replied}, Row {0, false, TicketStatusKind::pending}}) {
        // The answered flag goes in as a separate argument, so the ticket needs nothing but its
        // status here.
        vantrel::panel::Ticket ticket;
        ticket.status = row.status;
        EXPECT_EQ(ticketStatusKind(ticket, row.answered), row.kind) << row.status << row.answered;
    }
    EXPECT_EQ(ticketLevelText(0), texts().ticketPriorityLow());
    EXPECT_EQ(ticketLevelText(1), texts().ticketPriorityMedium());
    EXPECT_EQ(ticketLevelText(2), texts().ticketPriorityHigh());
    EXPECT_EQ(ticketLevelText(3), texts().ticketStatusUnknown());
    EXPECT_EQ(ticketLevelText(-1), texts().ticketStatusUnknown());
}

// Runs against one panel kind at a time: the parameter is handed to the sign-in, and the tests
// compare it where the kinds differ or where one picture is enough.
class Tickets : public PanelPagesTest, public ::testing::WithParamInterface<std::string> {
protected:
    TicketListPage *openList(QSize size = {1000, 760})
    {
        signedIn(size, GetParam());
        return openListSignedIn();
    }

    // Needs a user who is already signed in. The checks are EXPECT because gtest's ASSERT macros
    // cannot return from a function with a result; a missing page therefore comes back as nullptr
    // and the caller has to assert on it.
    TicketListPage *openListSignedIn()
    {
        openEntry(AccountEntry::myTickets);
        TicketListPage *page = waitForTop<TicketListPage>();
        EXPECT_TRUE(page != nullptr);
        if (page != nullptr) {
            // Waits for the page to leave "loading", not for a good result, so the caller still
            // checks which state came after it.
            EXPECT_TRUE(
                QTest::qWaitFor([page] { return page->shownState() != QStringLiteral("loading"); }, 20000));
        }
        return page;
    }

    // Compares the whole subject exactly and gives the first match, or nullptr when no card
    // carries it.
    static TicketCard *cardFor(TicketListPage &page, const QString &subject)
    {
        for (TicketCard *card : page.cards()) {
            if (card->ticket().subject == subject) {
                return card;
            }
        }
        return nullptr;
    }

    // Returns once loading has ended, which a refused ticket reaches as well, so callers check
    // shownState() or the parts they need.
    TicketDetailPage *openDetail(TicketCard &card)
    {
        card.click();
        TicketDetailPage *detail = waitForTop<TicketDetailPage>();
        EXPECT_TRUE(detail != nullptr);
        if (detail != nullptr) {
            EXPECT_TRUE(QTest::qWaitFor([detail] { return !detail->loading(); }, 20000));
        }
        return detail;
    }

    const QString openSubject = QStringLiteral("Slow speed in the evening");
    const QString closedSubject = QStringLiteral("Invoice for my last order");
};

// The raw reply number differs between the kinds while the words on the card must not: 1 on xboard
// and 0 on v2board both have to read as replied.
TEST_P(Tickets, ListReadsWhoAnsweredLastAsThePanelKindMeansIt)
{
    TicketListPage *page = openList();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->shownState(), QStringLiteral("list"));
    ASSERT_EQ(page->cards().size(), 2);
    TicketCard *open = cardFor(*page, openSubject);
    TicketCard *closed = cardFor(*page, closedSubject);
    ASSERT_TRUE(open && closed);
    // Support answered both last; the two kinds write that with opposite numbers.
    EXPECT_EQ(open->ticket().replyStatus, GetParam() == "xboard" ? 1 : 0);
    EXPECT_EQ(open->statusText(), texts().ticketStatusReplied());
    EXPECT_EQ(closed->statusText(), texts().ticketStatusClosed());
    EXPECT_EQ(open->priorityText(),
        texts().ticketPriority() + QStringLiteral(": ") + texts().ticketPriorityMedium());
    EXPECT_EQ(closed->priorityText(),
        texts().ticketPriority() + QStringLiteral(": ") + texts().ticketPriorityLow());
    // The picture's name does not mention the kind, so one kind takes it.
    if (GetParam() == "v2board") {
        shoot(QStringLiteral("panel-tickets"));
    }

    // Tab reaches the cards; Enter opens the conversation in a side sheet no wider than 600.
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Return);
    TicketDetailPage *detail = waitForTop<TicketDetailPage>();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([detail] { return !detail->loading(); }, 20000));
    EXPECT_LE(detail->width(), 600);
    // Read after the conversation has loaded, so requests made up to then are already in the
    // number and the +1 below stands for the reload that closing sets off.
    const int fetchesBefore = requestCount("/api/v1/user/ticket/fetch");
    EXPECT_TRUE(kit::Navigator::closeRouteOf(detail));
    // The count can rise while the answer is still on its way, so the wait also asks for no
    // request in flight before the state is checked.
    QTRY_VERIFY_WITH_TIMEOUT(requestCount("/api/v1/user/ticket/fetch") == fetchesBefore + 1
            && !page->refreshHelper().requestInFlight(),
        20000);
    EXPECT_EQ(page->shownState(), QStringLiteral("list")) << "a reload keeps the list in place";
}

// Walks through a closed ticket first, then an open one with two messages: the bubble layout, a
// blank reply, three real replies, and at last the list's changed status.
TEST_P(Tickets, ReplyingSendsOnlyTextAndScrollsToTheNewestMessage)
{
    // The window is kept low, at 420, so that five messages overflow the view and the scrolling
    // checks below have something to scroll.
    TicketListPage *page = openList({1000, 420});
    ASSERT_NE(page, nullptr);
    TicketDetailPage *closedDetail = openDetail(*cardFor(*page, closedSubject));
    ASSERT_NE(closedDetail, nullptr);
    EXPECT_EQ(closedDetail->shownState(), QStringLiteral("conversation"));
    EXPECT_EQ(closedDetail->title(), closedSubject);
    EXPECT_FALSE(closedDetail->replyBar()->isVisible()) << "a closed ticket takes no reply";
    EXPECT_EQ(closedDetail->messageView()->messages().size(), 2);
    kit::Navigator::closeRouteOf(closedDetail);
    // Closing a conversation reloads the list, so the next card is looked up once no request is in
    // flight.
    QTRY_VERIFY_WITH_TIMEOUT(!page->refreshHelper().requestInFlight(), 20000);

    TicketDetailPage *detail = openDetail(*cardFor(*page, openSubject));
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(detail->replyBar()->isVisible());
    TicketMessageView *view = detail->messageView();
    // Own messages at the right, support's at the left, none wider than three quarters.
    const QList<QRectF> bubbles = view->bubbleRects();
    ASSERT_EQ(bubbles.size(), 2);
    EXPECT_GT(bubbles[0].center().x(), view->viewport()->width() / 2.0);
    EXPECT_LT(bubbles[1].center().x(), view->viewport()->width() / 2.0);
    for (const QRectF &bubble : bubbles) {
        // The half pixel leaves room for rounding: in a viewport 601 wide three quarters are
        // 450.75, and a bubble rounded up to 451 still passes.
        EXPECT_LE(bubble.width(), view->viewport()->width() * TicketMessageView::kMaxShare + 0.5);
    }

    const auto replies = [&] { return requestCount("/api/v1/user/ticket/reply"); };
    // Spaces and a line break count as blank. The click must not even enter the sending state,
    // which is checked before the event loop runs again.
    detail->replyField()->setText(QStringLiteral("   \n  "));
    detail->sendButton()->click();
    EXPECT_FALSE(detail->sending());
    EXPECT_EQ(replies(), 0) << "blanks send nothing";

    // Four repeats of 61 characters and a digit make 245 characters, long enough to wrap into
    // several lines, and the digit tells the three replies apart.
    const QString longLine
        = QStringLiteral("Still slow tonight between nine and ten; here is what I see. ").repeated(4);
    for (int i = 0; i < 3; ++i) {
        detail->replyField()->setText(longLine + QString::number(i));
        detail->sendButton()->click();
        // The sending state has to be set within the click itself; a button disabled only later
        // would let the second click through.
        EXPECT_TRUE(detail->sending());
        EXPECT_FALSE(detail->sendButton()->isEnabled());
        detail->sendButton()->click(); // disabled: sends once
        QTRY_VERIFY_WITH_TIMEOUT(!detail->sending(), 20000);
    }
    // Seven clicks so far, one on blanks and two in each of three rounds, must come to three
    // requests.
    EXPECT_EQ(replies(), 3);
    EXPECT_TRUE(detail->replyField()->text().isEmpty());
    // Two messages were there before and three were sent.
    ASSERT_EQ(view->messages().size(), 5);
    EXPECT_TRUE(view->messages().back().isMe);
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0) << "the conversation overflows the view";
    // Polled, because the view may reach its end some turns of the event loop after the message
    // has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(view->atEnd(), 5000);
    if (GetParam() == "v2board") {
        shoot(QStringLiteral("panel-ticket-detail"));
    }
    const QPointer<TicketDetailPage> first(detail);
    kit::Navigator::closeRouteOf(detail);
    // The page's deletion shows that the conversation is really gone before the list is judged.
    // The status check that follows looks the card up again at each try, so it does not cling to a
    // card from before the reload.
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!page->refreshHelper().requestInFlight(), 20000);
    // The user wrote last: the ticket waits for support again.
    QTRY_COMPARE_WITH_TIMEOUT(
        cardFor(*page, openSubject)->statusText(), texts().ticketStatusPending(), 20000);
}

TEST_P(Tickets, CreatingChecksTheFormKeepsMediumAndReloadsTheList)
{
    TicketListPage *page = openList();
    ASSERT_NE(page, nullptr);
    page->addButton()->click();
    TicketCreatePage *create = waitForTop<TicketCreatePage>();
    ASSERT_NE(create, nullptr);
    // Nothing has been chosen yet: the bar's second entry and the level 1 it stands for are the
    // defaults, and the filed ticket must carry that same level.
    EXPECT_EQ(create->urgencyBar()->selectedIndex(), 1);
    EXPECT_EQ(create->level(), 1);

    // Details are left untouched, so one submit has to mark both fields and send nothing; a check
    // that stopped at the first fault would miss the second text.
    create->subjectField()->setText(QStringLiteral("   "));
    create->submitButton()->click();
    EXPECT_EQ(create->subjectField()->errorText(), texts().ticketEnterSubjectShort());
    EXPECT_EQ(create->detailsField()->errorText(), texts().ticketEnterDetailsPlaceholder());
    EXPECT_EQ(requestCount("/api/v1/user/ticket/save"), 0);
    if (GetParam() == "v2board") {
        shoot(QStringLiteral("panel-ticket-create-errors"));
    }

    // The two spaces at either end must not reach the panel: the card is looked up below by the
    // exact trimmed subject.
    create->subjectField()->setText(QStringLiteral("  Cannot reach the Tokyo nodes  "));
    create->detailsField()->setText(QStringLiteral("Since this morning every Tokyo node times out.\n"));
    const int fetchesBefore = requestCount("/api/v1/user/ticket/fetch");
    create->submitButton()->click();
    EXPECT_TRUE(create->submitting());
    EXPECT_FALSE(create->submitButton()->isEnabled());
    // Three cards are the two from before and the new one, so this wait covers saving, closing the
    // form and reloading the list.
    QTRY_VERIFY_WITH_TIMEOUT(page->cards().size() == 3 && !page->refreshHelper().requestInFlight(), 20000);
    EXPECT_EQ(requestCount("/api/v1/user/ticket/save"), 1);
    EXPECT_EQ(requestCount("/api/v1/user/ticket/fetch"), fetchesBefore + 1);
    TicketCard *filed = cardFor(*page, QStringLiteral("Cannot reach the Tokyo nodes"));
    ASSERT_NE(filed, nullptr) << "subject sent trimmed";
    EXPECT_EQ(filed->ticket().level, 1);
    EXPECT_EQ(filed->statusText(), texts().ticketStatusPending());

    // Leaving the creation page without submitting reloads nothing.
    page->addButton()->click();
    // The pointer is taken anew, as the first creation page was closed by its submit.
    create = waitForTop<TicketCreatePage>();
    ASSERT_NE(create, nullptr);
    kit::Navigator::closeRouteOf(create);
    QTRY_VERIFY_WITH_TIMEOUT(waitForTop<TicketListPage>() == page, 5000);
    EXPECT_EQ(requestCount("/api/v1/user/ticket/fetch"), fetchesBefore + 1);
}

// Every TEST_P of Tickets runs twice. The strings are the ones the tests compare GetParam() with,
// and kindName supplies the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Tickets, ::testing::Values("v2board", "xboard"), vantrel::panel::test::kindName);

// Does its own start-up and sign-in, because it needs a different account and takes no panel kind.
class TicketsEmpty : public PanelPagesTest { };

TEST_F(TicketsEmpty, AnAccountWithoutTicketsShowsTheEmptyState)
{
    kit::loadKitFonts();
    startPanel();
    loadConfig();
    auto signing = user->login(QString::fromLatin1("expired@vantrel.test"),
        QString::fromLatin1(vantrel::panel::test::PanelProcess::kDemoPassword), false, false);
    ASSERT_TRUE(wait(signing));
    showAccount({700, 700});
    openEntry(AccountEntry::myTickets);
    // Looked up without a wait, which could let the answer arrive before the first state is read.
    auto *page = window.findChild<TicketListPage *>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shownState(), QStringLiteral("loading"))
        << "the spinner shows first, not the empty state";
    QTRY_COMPARE_WITH_TIMEOUT(page->shownState(), QStringLiteral("empty"), 20000);
    EXPECT_TRUE(page->cards().isEmpty());
    shoot(QStringLiteral("panel-tickets-empty"));

    // Another account's ticket does not load: the panel's refusal shows in the page's middle.
    async::detach(page->openTicket(1));
    auto *detail = waitForTop<TicketDetailPage>();
    ASSERT_NE(detail, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!detail->loading(), 20000);
    EXPECT_EQ(detail->shownState(), QStringLiteral("error"));
    ASSERT_TRUE(detail->errorText().has_value());
    EXPECT_FALSE(detail->errorText()->isEmpty());
    // No ticket came, so there is no subject to show and the title stays the general one.
    EXPECT_EQ(detail->title(), texts().ticketDetailsTitle());
    const QPointer<TicketDetailPage> first(detail);
    kit::Navigator::closeRouteOf(detail);
    // The next page is searched for by type, so the old one must be deleted first or the search
    // could return it.
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 20000);

    // A failure the catalogue words (offline, no panel to ask) is worded again after a live
    // switch of language, on the page and in what it reports.
    ASSERT_TRUE(wait(config->enterOfflineModeFromRuntime(QStringLiteral("gone"))));
    async::detach(page->openTicket(1));
    // Assigned again at each try until the page exists; findChild gives nullptr before that, and
    // the loading check is then skipped.
    QPointer<TicketDetailPage> offline;
    QTRY_VERIFY_WITH_TIMEOUT(
        (offline = window.findChild<TicketDetailPage *>()) != nullptr && !offline->loading(), 20000);
    // Both wordings are read from their own catalogues, so the expectation does not depend on the
    // language now loaded.
    const QString english = *i18n::findExact(QStringLiteral("en"))->text(u"panelOfflineMode", {});
    const QString russian = *i18n::findExact(QStringLiteral("ru"))->text(u"panelOfflineMode", {});
    EXPECT_EQ(offline->errorText(), english);
    // Searches the labels again at each call, so it also finds a label that was replaced when the
    // language changed.
    const auto shown = [&](const QString &text) {
        for (const QLabel *label : offline->findChildren<QLabel *>()) {
            if (label->text() == text) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(shown(english));
    // The page is already open and the checks follow at once, so it has to reword itself during
    // the load, not at its next opening.
    i18n::AppLocalizations::load(i18n::LocaleId::fromText(QStringLiteral("ru")));
    EXPECT_EQ(offline->errorText(), russian);
    EXPECT_TRUE(shown(russian)) << "the failure shown follows the switch";
    // The language is shared by the whole process, so it is put back for whatever runs after this
    // test.
    i18n::AppLocalizations::load(i18n::LocaleId::fromText(QStringLiteral("en")));
}

} // namespace
} // namespace vantrel::ui::panel::test
