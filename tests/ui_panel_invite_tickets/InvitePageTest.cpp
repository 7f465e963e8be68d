// The invitation page against the stand-in panel: statistics, codes and their links, and the
// three actions with the busy rule that holds through their reloads.
#include "InviteTicketsFixture.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/panel/account/InvitePage.h"
#include "ui/panel/account/InviteParts.h"
#include "ui/panel/account/WithdrawMethodPopupField.h"
#include "ui/panel/common/PanelRefreshHelper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>

namespace vantrel::ui::panel::test {
namespace {

TEST(TransferAmount, ReadsTheDecimalTextIntoWholeCents)
{
    const std::pair<const char *, std::optional<qint64>> rows[] = {
        {"0.29", 29}, // a binary double reads 28.999…
        {"10", 1000},
        {"0.001", std::nullopt},
        {"1.999", 199},
        {" 5.5 ", 550},
        {"0.01", 1},
        {".5", 50},
        {"3.", 300},
        {"+2", 200},
        {"1e2", 10000},
        {"2.5e-1", 25},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1,5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"NaN", std::nullopt},
        {"Infinity", std::nullopt},
        {"1e400", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto &[text, cents] : rows) {
        EXPECT_EQ(transferAmountCents(QString::fromLatin1(text)), cents) << text;
    }
}

TEST(InviteLink, DropsOneTrailingSlashBeforeTheCode)
{
    EXPECT_EQ(inviteCopyText(QStringLiteral("https://x.test/r//"), QStringLiteral("AB12")),
        QStringLiteral("https://x.test/r/AB12"));
    EXPECT_EQ(inviteCopyText(QStringLiteral("https://x.test/r?code="), QStringLiteral("AB12")),
        QStringLiteral("https://x.test/r?code=AB12"));
    EXPECT_EQ(inviteCopyText(QString(), QStringLiteral("AB12")), QStringLiteral("AB12"));
}

class Invite : public PanelPagesTest {
protected:
    InvitePage *openPage()
    {
        openEntry(AccountEntry::inviteManagement);
        InvitePage *page = waitForTop<InvitePage>();
        EXPECT_TRUE(page != nullptr);
        if (page != nullptr) {
            EXPECT_TRUE(QTest::qWaitFor([page] { return page->inviteData().has_value(); }, 20000));
        }
        return page;
    }

    kit::CommonDialog *openDialog(QAbstractButton *button, const char *name)
    {
        button->click();
        return waitForTop<kit::CommonDialog>(name);
    }

    void setOverride(const vantrel::panel::test::Json &body)
    {
        const auto answer = panel->postJson("/_standin/config", body);
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
};

TEST_F(Invite, ShowsTheStatisticsBalancesAndCodesAndCopiesTheLink)
{
    signedIn({900, 1100});
    setOverride({{"InviteLink", "https://x.test/r//"}});
    loadConfig();
    InvitePage *page = openPage();
    ASSERT_NE(page, nullptr);
    QStringList values;
    for (const InviteTile *tile : page->tiles()) {
        values.append(tile->value());
    }
    // Three invited accounts, 4.20 + 15.00 earned, 3.00 waiting, 22.20 to use, 12.00 on the account.
    EXPECT_EQ(values,
        (QStringList {QStringLiteral("3"), page->tiles()[1]->value(), QStringLiteral("¥19.20"),
            QStringLiteral("¥3.00"), QStringLiteral("¥12.00"), QStringLiteral("¥22.20")}));
    EXPECT_TRUE(page->tiles()[1]->value().endsWith(u'%'));
    ASSERT_EQ(page->codeRows().size(), 2);
    EXPECT_EQ(page->noCodesText(), nullptr);
    ASSERT_NE(page->withdrawButton(), nullptr);
    shoot(QStringLiteral("panel-invite"));

    QSignalSpy shown(snackBars.get(), &kit::SnackBarHost::shown);
    const QString code = page->codeRows().front()->code();
    page->codeRows().front()->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://x.test/r/") + code);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front().first().toString(), i18n::appLocalizations().copyInviteCodeSuccess());
}

TEST_F(Invite, CreatingACodeKeepsTheActionsDisabledUntilItsReloadEnds)
{
    signedIn({900, 1100});
    InvitePage *page = openPage();
    ASSERT_NE(page, nullptr);
    const qsizetype before = page->codeRows().size();
    // Every state change while the action or its reload runs must find the three controls off.
    int enabledWhileBusy = 0;
    int changes = 0;
    QObject::connect(&page->refreshHelper(), &PanelRefreshHelper::stateChanged, page, [&] {
        ++changes;
        if (page->refreshHelper().requestInFlight()
            && (page->createChip()->isEnabled() || page->transferButton()->isEnabled()
                || page->withdrawButton()->isEnabled())) {
            ++enabledWhileBusy;
        }
    });
    page->createChip()->click();
    EXPECT_TRUE(page->actionRunning());
    EXPECT_FALSE(page->createChip()->isEnabled());
    EXPECT_FALSE(page->transferButton()->isEnabled());
    page->createChip()->click(); // ignored while busy
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->actionRunning(); }, 20000));
    EXPECT_EQ(page->codeRows().size(), before + 1);
    EXPECT_EQ(requestCount("/api/v1/user/invite/save"), 1);
    EXPECT_EQ(changes, 2) << "one reload began and ended";
    EXPECT_EQ(enabledWhileBusy, 0);
    EXPECT_TRUE(page->createChip()->isEnabled());
    EXPECT_TRUE(page->withdrawButton()->isEnabled());
}

TEST_F(Invite, TransfersTheTypedAmountInExactCents)
{
    signedIn({900, 1100});
    InvitePage *page = openPage();
    ASSERT_NE(page, nullptr);
    const auto transfer = [&](const QString &typed, bool confirm) {
        kit::CommonDialog *dialog = openDialog(page->transferButton(), "transferDialog");
        ASSERT_NE(dialog, nullptr);
        auto *field = dialog->findChild<kit::OutlinedTextField *>(QStringLiteral("transferAmount"));
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field->editor(), typed);
        if (typed == QStringLiteral("0.29")) {
            shoot(QStringLiteral("panel-invite-transfer"));
        }
        QAbstractButton *button = action(
            *dialog, confirm ? i18n::appLocalizations().confirm() : i18n::appLocalizations().cancel());
        ASSERT_NE(button, nullptr);
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page->actionRunning() && !page->refreshHelper().requestInFlight(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            window.findChild<kit::CommonDialog *>(QStringLiteral("transferDialog")) == nullptr
                || !window.findChild<kit::CommonDialog *>(QStringLiteral("transferDialog"))->isVisible(),
            5000);
    };
    const double start = page->inviteData()->availableCommission();
    transfer(QStringLiteral("0.29"), true);
    EXPECT_EQ(requestCount("/api/v1/user/transfer"), 1);
    EXPECT_NEAR(page->inviteData()->availableCommission(), start - 0.29, 1e-9);
    transfer(QStringLiteral("10"), true);
    EXPECT_NEAR(page->inviteData()->availableCommission(), start - 10.29, 1e-9);
    for (const QString &nothing : {QStringLiteral("0.001"), QStringLiteral("abc"), QStringLiteral("-3")}) {
        transfer(nothing, true);
    }
    transfer(QStringLiteral("5"), false);
    EXPECT_EQ(requestCount("/api/v1/user/transfer"), 2) << "nothing else was sent";
    EXPECT_NEAR(page->inviteData()->availableCommission(), start - 10.29, 1e-9);
    // The account balance follows the account state once the subscription is next fetched.
    EXPECT_EQ(page->tiles()[4]->value(), QStringLiteral("¥12.00"));
    wait(user->refreshSubscribe(false, false));
    EXPECT_EQ(page->tiles()[4]->value(), QStringLiteral("¥22.29"));
}

TEST_F(Invite, WithdrawsWithTheChosenMethodAndHidesTheButtonWhenClosed)
{
    signedIn({900, 1100});
    InvitePage *page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->withdrawButton(), nullptr);
    kit::CommonDialog *dialog = openDialog(page->withdrawButton(), "withdrawDialog");
    ASSERT_NE(dialog, nullptr);
    auto *methods = dialog->findChild<WithdrawMethodPopupField *>();
    ASSERT_NE(methods, nullptr);
    EXPECT_EQ(methods->selected(), QStringLiteral("Alipay"));
    methods->box()->click();
    WithdrawMethodMenu *menu = waitForTop<WithdrawMethodMenu>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->entries().size(), 3);
    EXPECT_TRUE(menu->entries()[0]->isChecked()) << "the chosen method is marked";
    const QPoint boxTop = methods->box()->mapTo(&window, QPoint(0, 0));
    const QPoint menuTop = menu->mapTo(&window, QPoint(0, 0));
    EXPECT_EQ(menuTop.y(), boxTop.y() + WithdrawMethodPopupField::kMenuOffset);
    EXPECT_GE(menu->width(), WithdrawMethodPopupField::kMenuMinWidth);
    EXPECT_LE(menu->width(), WithdrawMethodPopupField::kMenuMaxWidth);
    EXPECT_EQ(menu->entries()[1]->height(), WithdrawMethodPopupField::kMenuItemHeight);
    shoot(QStringLiteral("panel-invite-withdraw-menu"));
    menu->entries()[1]->click();
    QTRY_COMPARE_WITH_TIMEOUT(methods->selected(), QStringLiteral("USDT"), 5000);

    // An empty account sends nothing.
    QPointer<kit::CommonDialog> first(dialog);
    action(*dialog, i18n::appLocalizations().confirm())->click();
    QTRY_VERIFY_WITH_TIMEOUT(!first || !first->isVisible(), 5000);
    EXPECT_EQ(requestCount("/api/v1/user/ticket/withdraw"), 0);

    dialog = openDialog(page->withdrawButton(), "withdrawDialog");
    ASSERT_NE(dialog, nullptr);
    methods = dialog->findChild<WithdrawMethodPopupField *>();
    methods->box()->click();
    menu = waitForTop<WithdrawMethodMenu>();
    ASSERT_NE(menu, nullptr);
    menu->entries()[2]->click();
    QTRY_COMPARE_WITH_TIMEOUT(methods->selected(), QStringLiteral("Bank card"), 5000);
    QTest::keyClicks(dialog->findChild<kit::OutlinedTextField *>(QStringLiteral("withdrawAccount"))->editor(),
        QStringLiteral("6222 0000 1111"));
    QSignalSpy shown(snackBars.get(), &kit::SnackBarHost::shown);
    action(*dialog, i18n::appLocalizations().confirm())->click();
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 20000);
    EXPECT_EQ(shown.front().first().toString(), i18n::appLocalizations().withdrawSuccess());
    EXPECT_EQ(requestCount("/api/v1/user/ticket/withdraw"), 1);
    // The stand-in files a withdrawal as a ticket naming the method and the account.
    auto tickets = user->fetchTickets();
    const QList<vantrel::panel::Ticket> list = wait(tickets);
    ASSERT_FALSE(list.isEmpty());
    auto detail = user->getTicketDetail(list.front().id);
    const vantrel::panel::Ticket filed = wait(detail);
    ASSERT_TRUE(filed.message && !filed.message->isEmpty());
    EXPECT_TRUE(filed.message->front().message.contains(QStringLiteral("Bank card")));
    EXPECT_TRUE(filed.message->front().message.contains(QStringLiteral("6222 0000 1111")));
    QTRY_VERIFY_WITH_TIMEOUT(!page->actionRunning(), 20000);

    setOverride({{"withdraw_close", true}});
    auto reload = page->fetchData();
    wait(reload);
    EXPECT_EQ(page->withdrawButton(), nullptr);
    EXPECT_TRUE(page->transferButton()->isVisible());
    shoot(QStringLiteral("panel-invite-withdraw-closed"));
}

} // namespace
} // namespace vantrel::ui::panel::test
