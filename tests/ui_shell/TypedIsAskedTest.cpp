// What the user typed is asked about by default: a page that set no guard of its own (the new-ticket
// form, a page added later with nothing but a text field) is taken down every road that ends it,
// through the client's own window, and each road asks with the kit's question; the answer is done.
#include "PanelShellFixture.h"

#include "async/UncaughtError.h"
#include "ui/kit/controls/Fab.h"
#include "ui/panel/support/TicketCreatePage.h"
#include "ui/profiles/ProfilesView.h"

#include <gtest/gtest.h>

namespace vantrel::ui::shell::test {
namespace {

const QString kSubject = QStringLiteral("The node in Tokyo drops every evening");

enum class Way { back, signOut, sessionEnds, trayExit };

struct Row {
    const char *name;
    Way way;
    // The form under test is a page added later with a field and no guard, not the ticket form.
    bool newPage;
};

class TypedIsAsked : public PanelShellTest, public ::testing::WithParamInterface<Row> {
protected:
    // The account page, My Tickets, its +; the subject typed into the new ticket's form.
    void typeANewTicket(QPointer<QWidget> &form)
    {
        ASSERT_NO_FATAL_FAILURE(choose(PageLabel::account));
        panel::V2boardAccountView *account = nullptr;
        ASSERT_TRUE(until([&] {
            account = shownIn<panel::V2boardAccountView>(window());
            return account != nullptr && account->entryItem(panel::AccountEntry::myTickets) != nullptr
                && account->entryItem(panel::AccountEntry::myTickets)->isVisible();
        }));
        account->entryItem(panel::AccountEntry::myTickets)->click();
        QAbstractButton *add = nullptr;
        ASSERT_TRUE(until([&] {
            return (add = shownIn<QAbstractButton>(window(), QStringLiteral("ticketsAdd"))) != nullptr;
        }));
        clickCentre(add);
        panel::TicketCreatePage *page = nullptr;
        ASSERT_TRUE(until([&] { return (page = shownIn<panel::TicketCreatePage>(window())) != nullptr; }));
        form = page;
        page->subjectField()->editor()->setFocus();
        QTest::keyClicks(page->subjectField()->editor(), kSubject);
    }

    // A page as a screen added later would push it over the profiles: a field and nothing else,
    // no guard.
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

    void typeInto(QPointer<QWidget> &form)
    {
        if (GetParam().newPage) {
            typeANewPage(form);
        } else {
            typeANewTicket(form);
        }
    }

    void back() { QTest::keyClick(&window(), Qt::Key_Left, Qt::AltModifier); }

    // The panel ends the session; the dashboard's node tile meets it as it updates the nodes. (The
    // account page's own refresh lies under a form pushed over it.)
    void sessionEndsOnTheDashboard()
    {
        s_panel->advanceClock(60LL * 24 * 3600);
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
};

TEST_P(TypedIsAsked, EveryRoadAsksAndTheAnswerIsDone)
{
    QPointer<QWidget> form;
    ASSERT_NO_FATAL_FAILURE(typeInto(form));
    ASSERT_FALSE(form.isNull());
    switch (GetParam().way) {
    case Way::back:
        back();
        ASSERT_TRUE(until([&] { return shownMessage(texts().typedNotSaved()) != nullptr; }));
        shoot(QStringLiteral("typed-asked-") + QLatin1String(GetParam().name));
        press(texts().stay());
        ASSERT_TRUE(until([&] { return shownMessage(texts().typedNotSaved()) == nullptr; }));
        ASSERT_FALSE(form.isNull()) << "Stay keeps the page";
        ASSERT_TRUE(form->isVisible());
        back();
        ASSERT_TRUE(until([&] { return shownMessage(texts().typedNotSaved()) != nullptr; }));
        press(texts().discard());
        ASSERT_TRUE(until([&] { return form.isNull() || !form->isVisible(); })) << "Discard closes it";
        break;
    case Way::signOut:
        ASSERT_NO_FATAL_FAILURE(signOut());
        ASSERT_TRUE(until([&] { return shownMessage(texts().typedNotSaved()) != nullptr; }));
        ASSERT_FALSE(form.isNull());
        shoot(QStringLiteral("typed-asked-") + QLatin1String(GetParam().name));
        press(texts().discard());
        ASSERT_TRUE(until([&] { return !signedIn(); }, 50)) << "the sign-out goes on once answered";
        break;
    case Way::sessionEnds:
        QGuiApplication::clipboard()->clear();
        // Met where the form does not cover it.
        if (GetParam().newPage) {
            ASSERT_NO_FATAL_FAILURE(sessionEndsOnTheAccountPagesRefresh());
        } else {
            ASSERT_NO_FATAL_FAILURE(sessionEndsOnTheDashboard());
        }
        ASSERT_TRUE(until([&] { return shownMessage(texts().typedMustClose()) != nullptr; }));
        ASSERT_TRUE(shownMessage(kSubject) != nullptr) << "the question shows what was typed";
        EXPECT_EQ(shownButton(texts().stay()), nullptr) << "the session cannot be kept";
        shoot(QStringLiteral("typed-asked-") + QLatin1String(GetParam().name));
        press(texts().copy());
        ASSERT_TRUE(until([&] { return !signedIn(); }, 50));
        EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(kSubject));
        break;
    case Way::trayExit:
        ASSERT_NO_FATAL_FAILURE(exitFromTheTray());
        ASSERT_TRUE(until([&] { return shownMessage(texts().typedNotSaved()) != nullptr; }));
        ASSERT_TRUE(exitCodes.empty()) << "the exit waits for the answer";
        shoot(QStringLiteral("typed-asked-") + QLatin1String(GetParam().name));
        press(texts().stay());
        ASSERT_FALSE(until([&] { return !exitCodes.empty() || !window().isVisible(); }, 50, 1000))
            << "Stay keeps the client";
        ASSERT_FALSE(form.isNull());
        ASSERT_NO_FATAL_FAILURE(exitFromTheTray());
        ASSERT_TRUE(until([&] { return shownMessage(texts().typedNotSaved()) != nullptr; }));
        press(texts().discard());
        ASSERT_TRUE(until([&] { return !exitCodes.empty() || !window().isVisible(); }, 50))
            << "Discard lets the exit go on";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, TypedIsAsked,
    // The new-ticket form covers the account page's sign-out: no user reaches that road with it open.
    ::testing::Values(Row {"newTicketBack", Way::back, false},
        Row {"newTicketSessionEnds", Way::sessionEnds, false},
        Row {"newTicketTrayExit", Way::trayExit, false}, Row {"pageAddedLaterBack", Way::back, true},
        Row {"pageAddedLaterSignOut", Way::signOut, true},
        Row {"pageAddedLaterSessionEnds", Way::sessionEnds, true},
        Row {"pageAddedLaterTrayExit", Way::trayExit, true}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vantrel::ui::shell::test
