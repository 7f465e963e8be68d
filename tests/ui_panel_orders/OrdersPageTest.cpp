// The order history: its card texts, and the page against the stand-in panel where an order is
// paid through a link, paid by QR code (sheet closed unpaid) or cancelled.
#include "OrdersFixture.h"
#include "support/WidgetShot.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/panel/commerce/OrderHistoryPage.h"
#include "ui/panel/commerce/PanelPaymentMethodSelector.h"
#include "ui/panel/common/PanelModalSheetSurface.h"
#include "ui/panel/common/PanelRefreshHelper.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTimer>
#include <QUrlQuery>

namespace vantrel::ui::panel::test {
namespace {

using vantrel::panel::Order;

// Runs orderCardTexts on orders that differ from one base order in a few fields, then reads the
// wording of the optional lines for the fullest one.
TEST(OrderCardTextsTable, TotalsTitlesAndOptionalLines)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    // infoLines is a number of lines, not their text, and name serves to tell which row failed.
    struct Row {
        const char *name;
        Order order;
        QString title;
        QString total;
        int infoLines;
        bool payable;
    };
    // Builds the base order, trade number T1 and amount 3000, and applies the given edits from
    // left to right; called with none it returns the base as it is.
    const auto order = [](auto &&...edits) {
        Order made;
        made.tradeNo = QStringLiteral("T1");
        made.totalAmount = 3000;
        (edits(made), ...);
        return made;
    };
    vantrel::panel::Plan basic;
    basic.name = QStringLiteral("Basic");
    // Amounts are in hundredths: 3000 reads ¥30.0 and 2990 reads ¥29.90. Without a plan the title
    // falls back to the order history text. The last row is read again below by its index 5, so a
    // row put in front of it shifts that index.
    const Row rows[] = {
        {"whole units keep one decimal", order(), texts.orderHistory(), QStringLiteral("¥30.0"), 2, true},
        {"cents show two", order([](Order &o) { o.totalAmount = 2990; }), texts.orderHistory(),
            QStringLiteral("¥29.90"), 2, true},
        {"no plan, type 1", order([](Order &o) { o.type = 1; }),
            texts.orderHistory() + QStringLiteral(" (") + texts.orderType1() + QStringLiteral(")"),
            QStringLiteral("¥30.0"), 2, true},
        {"a type without text", order([&](Order &o) {
             // Type 9 has no text, so the title is the plan's name alone, without the brackets
             // that type 1 gets.
             o.type = 9;
             o.plan = basic;
         }),
            QStringLiteral("Basic"), QStringLiteral("¥30.0"), 2, true},
        {"zero surplus and balance hide", order([](Order &o) {
             // A zero counts like a missing amount, so the card keeps its two basic lines; status
             // 3 is what makes this row not payable.
             o.surplusAmount = 0;
             o.balanceAmount = 0;
             o.status = 3;
         }),
            texts.orderHistory(), QStringLiteral("¥30.0"), 2, false},
        {"both shown", order([](Order &o) {
             // Two extra lines bring the count from 2 to 4. The missing total is shown as ¥0.0 and
             // does not stop the order from being payable.
             o.surplusAmount = 150;
             o.balanceAmount = 1;
             o.totalAmount = std::nullopt;
         }),
            texts.orderHistory(), QStringLiteral("¥0.0"), 4, true},
    };
    for (const Row &row : rows) {
        const OrderCardTexts card = orderCardTexts(row.order);
        EXPECT_EQ(card.title, row.title) << row.name;
        EXPECT_EQ(card.total, row.total) << row.name;
        EXPECT_EQ(card.infoLines.size(), row.infoLines) << row.name;
        EXPECT_EQ(card.payable, row.payable) << row.name;
    }
    const OrderCardTexts both = orderCardTexts(rows[5].order);
    // The order of the lines matters here: the trade number comes first, and the deductions follow
    // at 2 and 3 with a minus sign, 150 as -¥1.50 and 1 as -¥0.01.
    EXPECT_EQ(both.infoLines[0], texts.orderNumber() + QStringLiteral(":T1"));
    EXPECT_EQ(both.infoLines[2], texts.surplusAmount() + QStringLiteral(":-¥1.50"));
    EXPECT_EQ(both.infoLines[3], texts.balanceAmount() + QStringLiteral(":-¥0.01"));
}

class Orders : public OrdersTest {
protected:
    // Adding the page to the home layout makes it a child of the window, which then owns it. The
    // wait ends at "list" as well as at "empty", so a test checks which one it got where that
    // matters.
    V2boardOrderPage *openOrders(const PanelScreenContext &screen)
    {
        auto *page = new V2boardOrderPage(screen);
        place(page);
        EXPECT_TRUE(
            QTest::qWaitFor([page] { return page->shownState() != QStringLiteral("loading"); }, 20000));
        return page;
    }

    // Gives -1 when the order is not listed. A reload may move an order, so after one the row is
    // looked up again by trade number.
    int rowOf(V2boardOrderPage &page, const QString &tradeNo) const
    {
        const auto &orders = page.listView()->orderModel()->records();
        for (int row = 0; row < orders.size(); ++row) {
            if (orders[row].tradeNo == tradeNo) {
                return row;
            }
        }
        return -1;
    }

    // Files the order straight with the panel, which needs a signed-in user. An open page does not
    // learn of it by this call, so it is made before openOrders() or followed by fetchOrders().
    QString newPendingOrder()
    {
        return wait(commerce->saveOrder(std::nullopt, QStringLiteral("month_price"), 1));
    }

    // Asks the panel itself instead of the page's model, so a status that merely changed on screen
    // is caught. The tests meet 0 while an order waits for payment, 2 once cancelled and 3 once
    // completed.
    qint64 panelStatusOf(const QString &tradeNo) { return wait(commerce->checkOrderStatus(tradeNo)); }

    // The rectangle is used in the viewport's coordinates. An empty one means that the part is not
    // there to click; that failure leaves this function but not the test that called it.
    void click(OrderListView &view, OrderCardTarget target)
    {
        const QRect box = view.partRect(target);
        ASSERT_FALSE(box.isEmpty());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box.center());
    }

    // Searches by type at each try, so an earlier sheet of the same type should be gone before the
    // next is opened. Opening may take some turns of the event loop, hence the wait for it to be
    // visible. On a timeout the result may be nullptr.
    template <typename Sheet> Sheet *openSheet()
    {
        Sheet *sheet = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                sheet = window.findChild<Sheet *>();
                return sheet != nullptr && sheet->isVisible();
            },
            5000));
        return sheet;
    }

    // The sheet stands as tall as its content (up to its share of the window) once the overlay
    // has placed it again.
    bool grown(QWidget &sheet)
    {
        // Going up from the sheet the parents are the scroll area's viewport, the scroll area and
        // the surface. The casts yield nullptr when that nesting changes, and the failure below
        // then says so.
        auto *surface
            = qobject_cast<PanelModalSheetSurface *>(sheet.parentWidget()->parentWidget()->parentWidget());
        auto *area = qobject_cast<QScrollArea *>(sheet.parentWidget()->parentWidget());
        if (surface == nullptr || area == nullptr) {
            ADD_FAILURE() << "the sheet is not in a scrolling sheet surface";
            return false;
        }
        // Either end will do: the viewport shows the whole content, or the surface has reached its
        // limit and the rest scrolls. Content that wants 1200 in the 900 high window can only meet
        // the second.
        return QTest::qWaitFor(
            [&] {
                return area->viewport()->height() >= sheet.sizeHint().height()
                    || surface->height() >= surface->maxHeight(window.height());
            },
            2000);
    }

    void choose(OrderPaymentMethodSheet &sheet, const QString &name)
    {
        // The selector does not exist until the payment methods have arrived from the panel.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.selector() != nullptr; }, 10000));
        for (PaymentMethodTile *tile : sheet.selector()->tiles()) {
            if (tile->method().name == name) {
                QTest::mouseClick(tile, Qt::LeftButton);
            }
        }
        // Fails too when no tile had the name. The default method stands in for an empty
        // selection, so the check compares names instead of reading an empty optional.
        ASSERT_EQ(sheet.selected().value_or(vantrel::panel::PaymentMethod {}).name, name);
    }
};

// Looks at the page while the checkout opens the payment link.
class InspectingOpener final : public vantrel::panel::ExternalUrlOpener {
public:
    // Accepts whatever address it is given, so the checkout goes on to open().
    bool canOpen(const QUrl &) override { return true; }
    bool open(const QUrl &url) override
    {
        opened.append(url);
        // Runs inside open(), so the hook sees the page in the middle of a checkout. The test for
        // a set hook is needed because calling an empty std::function throws.
        if (inspect) {
            inspect();
        }
        // Reports success although no browser was started, so the checkout carries on as after a
        // real opening.
        return true;
    }
    QList<QUrl> opened;
    std::function<void()> inspect;
};

// Takes one order from Pay to Completed: the keyboard opens the method sheet, the opener looks at
// the page in mid-checkout, the test then pays at the link, and the poller notices on virtual
// time. The copy and Tab checks at the end rely on that order no longer being payable.
TEST_F(Orders, PayingByLinkDisablesEveryCardThenThePollerReportsTheCompletedOrder)
{
    startPanel();
    loadConfig();
    signIn();
    // The panel keeps one order waiting at a time; the seeded ones are paid or cancelled.
    const QString tradeNo = newPendingOrder();
    // Takes the place of the fixture's opener in the context, so the payment link is recorded here
    // and can be used to pay later.
    InspectingOpener links;
    const PanelScreenContext screen = contextWith(links);
    V2boardOrderPage *page = openOrders(screen);
    OrderListView *view = page->listView();
    ASSERT_EQ(page->shownState(), QStringLiteral("list"));
    const int row = rowOf(*page, tradeNo);
    ASSERT_GE(row, 0);
    for (const auto mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        window.scope->setTheme(panelTheme(mode));
        // Lets the repaint in the new theme happen before the picture is taken.
        QCoreApplication::processEvents();
        vantrel::test::saveWidgetShot(window,
            QStringLiteral("panel-orders-%1")
                .arg(mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    window.scope->setTheme(panelTheme(kit::ThemeMode::light));

    // Tab walks the buttons card by card; Enter on Pay opens the method choice.
    view->setFocus(Qt::TabFocusReason);
    // Focus that arrives by Tab starts at the first card's copy button, whichever row the pending
    // order is in.
    EXPECT_EQ(view->focusedTarget(), (OrderCardTarget {0, OrderCardPart::copy}));
    OrderCardTarget want {row, OrderCardPart::pay};
    // The limit of 20 turns a focus that keeps missing Pay into a failure instead of an endless
    // loop.
    for (int presses = 0; presses < 20 && view->focusedTarget() != want; ++presses) {
        QTest::keyClick(view, Qt::Key_Tab);
        ASSERT_TRUE(view->hasFocus()) << "Tab left the list before the pending card's Pay";
    }
    ASSERT_EQ(view->focusedTarget(), want);
    QTest::keyClick(view, Qt::Key_Return);
    OrderPaymentMethodSheet *sheet = openSheet<OrderPaymentMethodSheet>();
    ASSERT_NE(sheet, nullptr);
    choose(*sheet, QStringLiteral("Online payment"));

    // Shows that the hook ran at all; without it the expectations inside could be skipped and the
    // test would still pass.
    bool inspected = false;
    links.inspect = [&] {
        inspected = true;
        EXPECT_EQ(page->payingTradeNo(), tradeNo);
        // Goes over every row, since one payment under way has to block Pay and Cancel on the
        // other orders' cards too.
        for (int r = 0; r < view->orderModel()->rowCount(); ++r) {
            for (const auto part : {OrderCardPart::cancel, OrderCardPart::pay}) {
                EXPECT_FALSE(view->isEnabled({r, part})) << "row " << r;
            }
        }
        EXPECT_TRUE(view->isEnabled({row, OrderCardPart::copy})) << "copying stays possible";
        vantrel::test::saveWidgetShot(window, QStringLiteral("panel-orders-paying"));
    };
    // Set up before the click, so no message of the checkout is missed.
    QSignalSpy messages(snackBars.get(), &kit::SnackBarHost::shown);
    QTest::mouseClick(sheet->payButton(), Qt::LeftButton);
    // First the link must have been opened, then the page must drop its paying mark. Waiting for
    // the second alone could succeed before the checkout had even begun.
    QTRY_VERIFY_WITH_TIMEOUT(inspected, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!page->payingTradeNo().has_value(), 10000);
    EXPECT_FALSE(view->orderModel()->payingTradeNo().has_value());
    ASSERT_NE(page->statusPoller(), nullptr);
    // Opening the link is not yet a payment, so the last message asks the user to check the
    // status, and success is announced further down.
    EXPECT_EQ(messages.last().first().toString(), i18n::appLocalizations().checkPaymentStatus());
    ASSERT_EQ(links.opened.size(), 1);
    EXPECT_TRUE(links.opened.front().path().endsWith(QStringLiteral("/pay/") + tradeNo));

    // Plays the user's part in the browser: the token from the link's query is posted to the
    // link's own path, and the panel then counts the order as paid.
    const QUrl link = links.opened.front();
    const auto answer = panel->postForm(link.path().toStdString(),
        {{"token", QUrlQuery(link).queryItemValue(QStringLiteral("token")).toStdString()}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    const int fetchesBefore = requestCount("/api/v1/user/order/fetch");
    // Each try moves the virtual clock on by 50 milliseconds, so the poller's pauses pass quickly
    // while its requests still travel in real time.
    ASSERT_TRUE(runUntil([&] {
        return !messages.isEmpty()
            && messages.last().first().toString() == i18n::appLocalizations().paymentSuccess();
    }));
    // Asks for more than before, not for exactly one more, because the number of reloads is not
    // what this test is about.
    EXPECT_GT(requestCount("/api/v1/user/order/fetch"), fetchesBefore) << "the list was not reloaded";
    const Order &paid = view->orderModel()->record(rowOf(*page, tradeNo));
    EXPECT_EQ(paid.status, 3);
    EXPECT_EQ(orderCardTexts(paid).status, QStringLiteral("Completed"));
    EXPECT_EQ(orderStatusColour(paid.status), QColor(0x4C, 0xAF, 0x50));
    EXPECT_FALSE(view->isEnabled({rowOf(*page, tradeNo), OrderCardPart::pay}))
        << "a paid order offers no Pay";
    vantrel::test::saveWidgetShot(window, QStringLiteral("panel-orders-paid"));

    // Copying puts exactly the trade number on the clipboard.
    click(*view, {rowOf(*page, tradeNo), OrderCardPart::copy});
    EXPECT_EQ(QApplication::clipboard()->text(), tradeNo);

    // With nothing left to pay only the copy buttons take Tab; past the last one Tab leaves the
    // list for the page, and Shift+Tab comes back to that last one.
    const int rows = view->orderModel()->rowCount();
    // The list may still have the focus from the click, and setFocus() does nothing on a widget
    // that has it. Dropping it first makes the list receive a fresh Tab focus and start at the
    // first button.
    view->clearFocus();
    view->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(view->focusedTarget(), (OrderCardTarget {0, OrderCardPart::copy}));
    // Starting at row 0, one press less than there are rows reaches the last: with four rows,
    // three presses.
    for (int step = 1; step < rows; ++step) {
        QTest::keyClick(view, Qt::Key_Tab);
    }
    const OrderCardTarget last {rows - 1, OrderCardPart::copy};
    ASSERT_EQ(view->focusedTarget(), last);
    QTest::keyClick(view, Qt::Key_Tab);
    QWidget *next = QApplication::focusWidget();
    ASSERT_NE(next, view) << "Tab stayed in the list past its last button";
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(page->isAncestorOf(next));
    EXPECT_FALSE(view->focusedTarget().valid());
    // Sent to the widget that has the focus now, since the list no longer receives keys.
    QTest::keyClick(next, Qt::Key_Backtab);
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(view->focusedTarget(), last);
}

// Covers three outcomes of the cancel question: declined, confirmed, and confirmed while a refresh
// holds the page. The request count and the panel's own status together show what was really sent.
TEST_F(Orders, CancelAsksFirstAndIsDroppedWhileARefreshRuns)
{
    startPanel();
    loadConfig();
    signIn();
    const QString first = newPendingOrder();
    V2boardOrderPage *page = openOrders(*context);
    OrderListView *view = page->listView();

    // Declining sends nothing.
    click(*view, {rowOf(*page, first), OrderCardPart::cancel});
    auto *dialog = openSheet<kit::CommonDialog>();
    ASSERT_NE(dialog, nullptr);
    vantrel::test::saveWidgetShot(window, QStringLiteral("panel-orders-cancel-dialog"));
    const int cancelsBefore = requestCount("/api/v1/user/order/cancel");
    // The first action declines; the confirming button is found by its object name instead.
    QTest::mouseClick(static_cast<QWidget *>(dialog->actions().first()), Qt::LeftButton);
    // The old dialog must be gone before the next click, or the search by type could return it
    // again.
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<kit::CommonDialog *>() == nullptr, 5000);
    EXPECT_EQ(requestCount("/api/v1/user/order/cancel"), cancelsBefore);

    click(*view, {rowOf(*page, first), OrderCardPart::cancel});
    dialog = openSheet<kit::CommonDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("cancel-order-confirm")), Qt::LeftButton);
    // The row is looked up at each try, so the check holds even if the reload moves the order.
    QTRY_COMPARE_WITH_TIMEOUT(view->orderModel()->record(rowOf(*page, first)).status, qint64(2), 10000);
    EXPECT_EQ(panelStatusOf(first), 2);
    EXPECT_EQ(
        orderCardTexts(view->orderModel()->record(rowOf(*page, first))).status, QStringLiteral("Cancelled"));

    // A refresh holds the page; a cancel confirmed meanwhile is dropped without a word.
    const QString second = newPendingOrder();
    // The page does not know of the order just filed, so it is reloaded, and that has to end
    // before the hold below takes the refresh helper.
    wait(page->fetchOrders());
    // Held on virtual time, which nothing moves until the test lets it go.
    async::Clock &clock = app.clock;
    // Occupies the refresh helper with a task that sleeps ten virtual minutes. Until the clock is
    // moved the helper counts as busy, so the steps in between use waits in real time and not
    // runUntil(), which would shorten the hold by 50 milliseconds a try.
    auto holding = page->refreshHelper()->run<bool>(true, [&clock]() -> QCoro::Task<bool> {
        auto pause = clock.sleep(std::chrono::minutes(10));
        co_await std::move(pause);
        co_return true;
    });
    ASSERT_TRUE(page->refreshHelper()->requestInFlight());
    QSignalSpy messages(snackBars.get(), &kit::SnackBarHost::shown);
    // Counted anew, because the first order's cancel is already in the number.
    const int cancelsThen = requestCount("/api/v1/user/order/cancel");
    click(*view, {rowOf(*page, second), OrderCardPart::cancel});
    dialog = openSheet<kit::CommonDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("cancel-order-confirm")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<kit::CommonDialog *>() == nullptr, 5000);
    // Moves the clock by exactly the length of the sleep, so the held task ends and settle() can
    // return its value.
    app.clock.advance(std::chrono::minutes(10));
    EXPECT_TRUE(settle(holding).has_value());
    // Read after the hold has ended, and the panel is asked as well, so a cancel that got through
    // would show as a request or as a status other than 0.
    EXPECT_EQ(requestCount("/api/v1/user/order/cancel"), cancelsThen);
    EXPECT_EQ(panelStatusOf(second), 0);
    EXPECT_TRUE(messages.isEmpty());
}

// Opens the method sheet twice: the first is closed with Escape, the second leads on to the QR
// sheet, which is closed without paying. The order must still be waiting at the end.
TEST_F(Orders, QrSheetClosedByItsButtonNeitherReloadsNorSpeaksAndEscapeClosesTheMethodSheet)
{
    startPanel();
    loadConfig();
    signIn();
    const QString tradeNo = newPendingOrder();
    V2boardOrderPage *page = openOrders(*context);
    OrderListView *view = page->listView();
    const int row = rowOf(*page, tradeNo);

    click(*view, {row, OrderCardPart::pay});
    OrderPaymentMethodSheet *sheet = openSheet<OrderPaymentMethodSheet>();
    ASSERT_NE(sheet, nullptr);
    // The methods arrive after the sheet is already visible, so its height is judged once the
    // selector is there and shown.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sheet->selector() != nullptr && sheet->selector()->isVisible(); }, 10000));
    EXPECT_TRUE(grown(*sheet)) << "the sheet did not grow with its methods";
    vantrel::test::saveWidgetShot(window, QStringLiteral("panel-orders-methods"));
    // The key goes where a real one would, to the focused widget, or to the sheet when nothing has
    // the focus.
    QTest::keyClick(
        QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
    // The second sheet has the same type, so the first must be gone before openSheet() searches
    // for it.
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<OrderPaymentMethodSheet *>() == nullptr, 5000);
    EXPECT_FALSE(page->payingTradeNo().has_value());

    click(*view, {row, OrderCardPart::pay});
    sheet = openSheet<OrderPaymentMethodSheet>();
    ASSERT_NE(sheet, nullptr);
    choose(*sheet, QStringLiteral("Alipay"));
    QTest::mouseClick(sheet->payButton(), Qt::LeftButton);
    auto *qr = openSheet<OrderQrPaymentSheet>();
    ASSERT_NE(qr, nullptr);
    EXPECT_FALSE(page->payingTradeNo().has_value()) << "cleared before the QR sheet opens";
    EXPECT_TRUE(opener.opened.isEmpty()) << "a QR payment opened a browser";
    EXPECT_TRUE(grown(*qr));
    vantrel::test::saveWidgetShot(window, QStringLiteral("panel-orders-qr"));
    // The spy and the count start just before the close, so messages and fetches from the earlier
    // steps do not mix in.
    QSignalSpy messages(snackBars.get(), &kit::SnackBarHost::shown);
    const int fetchesBefore = requestCount("/api/v1/user/order/fetch");
    QTest::mouseClick(qr->closeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<OrderQrPaymentSheet *>() == nullptr, 5000);
    // To show that nothing happens, a reload first needs the chance to begin: the wait and the
    // extra round of events provide it before the count is compared.
    QTRY_VERIFY_WITH_TIMEOUT(!page->refreshHelper()->requestInFlight(), 5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(requestCount("/api/v1/user/order/fetch"), fetchesBefore);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(panelStatusOf(tradeNo), 0);
}

// signIn() is left out on purpose of the case, so the first load has no user and fails.
TEST_F(Orders, AFailedFirstLoadLeavesTheEmptyStateAndSaysWhy)
{
    startPanel();
    loadConfig();
    // Listens before the page is built, because the load that fails starts with the page.
    QSignalSpy messages(snackBars.get(), &kit::SnackBarHost::shown);
    V2boardOrderPage *page = openOrders(*context);
    EXPECT_EQ(page->shownState(), QStringLiteral("empty"));
    // No value means that no list was ever received, which the "empty" state on screen does not
    // tell apart from an account without orders.
    EXPECT_FALSE(page->orders().has_value());
    EXPECT_EQ(messages.size(), 1);
    for (const auto mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        window.scope->setTheme(panelTheme(mode));
        QCoreApplication::processEvents();
        vantrel::test::saveWidgetShot(window,
            QStringLiteral("panel-orders-empty-%1")
                .arg(mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

} // namespace
} // namespace vantrel::ui::panel::test
