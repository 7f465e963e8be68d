// The purchase sheet against the stand-in panel, signed in as demo (balance 12.00): amounts with
// a coupon, paying by link and by QR code, leaving while a payment is checked, the coupon and
// period errors, and the step cross-fade on virtual time.
#include "PanelUiFixture.h"
#include "QrDecode.h"
#include "support/WidgetShot.h"

#include "i18n/LocalizedText.h"
#include "panel/state/PurchaseAmounts.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/OverlayRoute.h"
#include "ui/panel/commerce/CommerceParts.h"
#include "ui/panel/commerce/PurchaseSheet.h"
#include "ui/panel/common/V2bInputField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace vantrel::ui::panel::test {
namespace {

using namespace std::chrono_literals;
using vantrel::panel::PaymentMethod;
using vantrel::panel::Plan;

// The path whose requests are counted to tell whether the sheet is still asking about an order:
// the count must grow while the payment is watched and stand still once the sheet is gone.
const std::string kOrderCheck = "/api/v1/user/order/check";
// Counted before and after a code is entered, so a code refused on the client can be told from one
// the panel refused.
const std::string kCouponCheck = "/api/v1/user/coupon/check";

// Gives each test a signed-in user, a loaded shop and a navigator filling the window. The helpers
// drive the sheet as a customer would and wait on its state, not on fixed delays. An ASSERT in a
// helper ends only that helper, so the test goes on after it with the failure recorded.
class Sheet : public PanelUiTest {
protected:
    // The steps build on each other: the panel runs before its config is loaded, the user signs in
    // before the plans are fetched, and the window is shown last, with the navigator already laid
    // out in it. A window that does not become active is a fatal failure here, so the test body
    // does not run.
    void SetUp() override
    {
        startPanel();
        loadConfig();
        signIn();
        // The plans have to be in the shop's state before a test starts, because planNamed only
        // searches that state and sends no request of its own.
        auto fetching = shop->fetchPlans();
        settle(fetching);
        home = new QWidget;
        navigator = new kit::Navigator(home, &window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        window.resize(560, 900);
        ASSERT_TRUE(window.showActive());
    }

    // Returns a copy, so a test may alter the plan without touching the shop's state. An unknown
    // name records a failure and yields a default Plan; it does not stop the caller.
    Plan planNamed(const QString &name) const
    {
        for (const Plan &plan : shop->state().plans) {
            if (plan.name == name) {
                return plan;
            }
        }
        ADD_FAILURE() << "no plan " << name.toStdString();
        return {};
    }

    // Without a period the first choice is left to the sheet; a given one, such as reset_price, is
    // handed on as it is. The check for null is not fatal, so callers assert again before they use
    // the pointer.
    PurchaseSheet *openSheet(const QString &planName, std::optional<QString> period = std::nullopt)
    {
        PurchaseSheet *sheet = PurchaseSheet::open(*context, home, planNamed(planName), std::move(period));
        EXPECT_NE(sheet, nullptr);
        return sheet;
    }

    // Moves virtual time on while the real loop delivers the panel's answers.
    void pollFor(std::chrono::milliseconds span)
    {
        // Time moves in steps of 100 ms, not in one jump, so a request started by one step can be
        // answered before later ones. 2100 ms makes 21 steps; a span that is no multiple rounds
        // up, so 250 ms would move the clock by 300.
        for (auto passed = 0ms; passed < span; passed += 100ms) {
            app.clock.advance(100ms);
            // One real millisecond of the event loop per step. Virtual time alone delivers nothing
            // from the network.
            QTest::qWait(1);
        }
    }

    // Types the code and calls the check directly instead of pressing a button. By the return the
    // check has been settled, so couponError and the request count can be read without another
    // wait.
    void enterCoupon(PurchaseSheet &sheet, const QString &code)
    {
        sheet.couponField()->editor()->setText(code);
        auto verifying = sheet.verifyCoupon();
        settle(verifying);
    }

    // Places the order and picks the method with that name.
    void placeOrderAndChoose(PurchaseSheet &sheet, const QString &method)
    {
        // The click only starts the order; the step changes when the panel has answered. The 20
        // seconds are real time, and the sheet's own error text is printed if they run out.
        sheet.primaryButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.step() == PaymentStep::selectMethod; }, 20000))
            << sheet.errorText().value_or(QString()).toStdString();
        // A local copy, so both iterators belong to one list and the found method stays valid
        // while it is handed to the sheet.
        const QList<PaymentMethod> methods = sheet.methods();
        const auto found = std::find_if(
            methods.begin(), methods.end(), [&](const PaymentMethod &m) { return m.name == method; });
        // Leaves the helper before the end iterator could be dereferenced below.
        ASSERT_NE(found, methods.end()) << method.toStdString();
        sheet.selectMethod(*found);
    }

    // Plays the customer on the payment page. The link is split into its path and its token, and
    // the token is posted back as a form field: a link ending in /pay/X?token=abc becomes a post
    // of token=abc to /pay/X. The host is dropped, since the panel object takes a path.
    void payLink(const QString &link)
    {
        const QUrl url(link);
        const auto answer = panel->postForm(url.path().toStdString(),
            {{"token", QUrlQuery(url).queryItemValue(QStringLiteral("token")).toStdString()}});
        ASSERT_EQ(answer.status, 200) << answer.body;
    }

    // Waits for the poller to notice a payment already made with payLink, then checks the step,
    // its message and the plan the user now holds.
    void expectSuccessWithPro(PurchaseSheet &sheet)
    {
        // Each check is a real request to the sanitized stand-in panel, slow on a busy machine:
        // a generous span of real time bounds the wait, not a count of virtual steps.
        QElapsedTimer waited;
        waited.start();
        // Two clocks run here: every pass moves virtual time by 500 ms, which drives the poller,
        // while the limit of 60 seconds is measured in real time. The loop also ends on the limit,
        // so the step is asserted again after it.
        while (sheet.step() != PaymentStep::success && waited.elapsed() < 60000) {
            pollFor(500ms);
        }
        ASSERT_EQ(sheet.step(), PaymentStep::success)
            << sheet.resultMessage().value_or(QString()).toStdString();
        EXPECT_EQ(sheet.resultMessage(), QStringLiteral("Payment Successful"));
        // Nothing is waited for here: the new subscription must be in the user's state by the time
        // the success step is seen. The assert also guards the dereference on the next line.
        ASSERT_TRUE(user->state().subscribe);
        EXPECT_EQ(user->state().subscribe->planName(), QStringLiteral("Pro"));
    }

    // Until the sheet stands at its full height, up to 0.9 of the window less the padding of 24
    // round it: it grows through posted layout requests.
    void settleHeight(const PurchaseSheet &sheet)
    {
        // Two levels above the sheet sits the widget that shows it. Its height is checked too,
        // because the sheet can have its full height while the part on view is still growing.
        const QWidget *area = sheet.parentWidget()->parentWidget();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Posted layout requests run before the first measurement as well; otherwise
                // heights left from the previous step could pass at once.
                QCoreApplication::processEvents();
                const int wanted = sheet.heightForWidth(sheet.width());
                // In a window 900 high the cap is 810 - 48 = 762. A sheet that wants 500 needs an
                // area of 500; one that wants 1000 needs only 762, and the rest is left to
                // scrolling.
                return sheet.height() >= wanted
                    && area->height() >= std::min(wanted, static_cast<int>(window.height() * 0.9) - 48);
            },
            2000))
            << "a sheet shorter than its step";
    }

    // Saves the window twice, as name-light and name-dark. Call settleHeight first when the step
    // has just changed, or the picture may catch the sheet while it grows.
    void shoot(const QString &name)
    {
        for (const auto mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
            // The theme goes to the scope and the background to the window, two separate calls;
            // leaving one out would mix the modes in one picture.
            window.scope->setTheme(panelTheme(mode));
            window.fill(mode);
            QCoreApplication::processEvents();
            vantrel::test::saveWidgetShot(window,
                name + (mode == kit::ThemeMode::dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        }
        // Light is put back whatever was drawn last, so that checks and pictures after this one
        // start from the same theme.
        window.scope->setTheme(panelTheme(kit::ThemeMode::light));
        window.fill(kit::ThemeMode::light);
    }

    // The page under the sheets, and the widget each sheet is opened from. Created anew for each
    // test in SetUp.
    QWidget *home = nullptr;
    // Lies in the window's layout, which makes it a child of the window, so it is not deleted
    // here. Its top() tells whether the sheet or a dialog over it is in front.
    kit::Navigator *navigator = nullptr;
};

// One purchase from start to end: period, coupon, order, method, link, payment. The steps depend
// on one another, so the ones that later lines cannot do without are asserted, not just expected.
TEST_F(Sheet, ACouponAndTheBalanceMakeTheTotalAndAPaidLinkEndsInThePlan)
{
    PurchaseSheet *sheet = openSheet(QStringLiteral("Pro"));
    ASSERT_NE(sheet, nullptr);
    // The stand-in sells Pro quarterly at 56.70: 10 % off, then the 12.00 balance.
    sheet->selectPeriod(QStringLiteral("quarter_price"));
    enterCoupon(*sheet, QStringLiteral("WELCOME10"));
    EXPECT_FALSE(sheet->couponError());
    // The rows are read once, after the balance row has appeared; reading them earlier could
    // compare a summary that is not complete yet.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sheet->summaryTexts().contains(QStringLiteral("-¥12.00")); }, 5000))
        << sheet->summaryTexts().join(u'|').toStdString();
    const QStringList rows = sheet->summaryTexts();
    // 10 % of 56.70 is 5.67, which leaves 51.03; less the balance of 12.00 that is 39.03. The
    // total is written with the full-width yen sign and the other rows with the narrow one, so the
    // two signs must not be interchanged here.
    for (const QString &amount : {QStringLiteral("¥56.70"), QStringLiteral("-¥5.67"),
             QStringLiteral("-¥12.00"), QStringLiteral("￥39.03")}) {
        EXPECT_TRUE(rows.contains(amount)) << amount.toStdString() << " in " << rows.join(u'|').toStdString();
    }
    // The amount beside the button must agree with the total in the summary.
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("bar-amount"))->text(), QStringLiteral("￥39.03"));
    settleHeight(*sheet);
    shoot(QStringLiteral("panel-purchase-confirm"));

    placeOrderAndChoose(*sheet, QStringLiteral("Online payment"));
    settleHeight(*sheet);
    shoot(QStringLiteral("panel-purchase-methods"));
    sheet->primaryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->step() == PaymentStep::paying; }, 20000))
        << sheet->errorText().value_or(QString()).toStdString();
    settleHeight(*sheet);
    shoot(QStringLiteral("panel-purchase-paying"));
    // Exactly one link went to the opener. This is asserted because front() on an empty list is
    // not allowed.
    ASSERT_EQ(opener.opened.size(), 1);
    const QString link = opener.opened.front().toString();
    EXPECT_TRUE(link.contains(u"/pay/" + sheet->tradeNo().value_or(QString()))) << link.toStdString();
    // The success step fades in; once the fade is over a grab of the sheet shows it.
    window.scope->setReducedMotion(false);
    payLink(link);
    expectSuccessWithPro(*sheet);
    // Longer than the 300 ms a step takes to fade, so the sheet is drawn at full strength before
    // it is grabbed.
    pollFor(400ms);
    ASSERT_FALSE(sheet->isCrossFading());
    QLabel *result = nullptr;
    for (QLabel *label : sheet->findChildren<QLabel *>()) {
        // Only a visible label counts, since one that is hidden has no part in the grabbed
        // picture.
        if (label->isVisible() && label->text() == QStringLiteral("Payment Successful")) {
            result = label;
        }
    }
    ASSERT_NE(result, nullptr);
    const QImage picture = sheet->grab().toImage();
    // The label's box in the sheet's own coordinates, because the picture is a grab of the sheet
    // and not of the window.
    const QRect area(result->mapTo(sheet, QPoint(0, 0)), result->size());
    int inked = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The box's top left pixel serves as the background, and every pixel that differs from
            // it counts as ink. A step left blank or fully transparent would give 0.
            inked += picture.pixel(x, y) != picture.pixel(area.topLeft()) ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 20) << "the grabbed success step shows no text";
    settleHeight(*sheet);
    shoot(QStringLiteral("panel-purchase-success"));
    vantrel::test::saveWidgetShot(*sheet, QStringLiteral("panel-purchase-success-sheet"));
}

// Takes one sheet through wide, narrow and wide again, with a request held open in between, so
// that layout and busy state are tested together.
TEST_F(Sheet, TheOrderBarFollowsTheSheetsWidthAndBusyButtonsShowTheirRing)
{
    // Finds the ring by its object name and returns null when the button shows none. It is asked
    // anew after each step instead of keeping a button or ring from an earlier render.
    const auto ringOf = [](const kit::Button *button) {
        return button != nullptr ? button->findChild<QWidget *>(QStringLiteral("button-progress")) : nullptr;
    };
    window.resize(700, 900);
    PurchaseSheet *sheet = openSheet(QStringLiteral("Pro"));
    ASSERT_NE(sheet, nullptr);
    settleHeight(*sheet);
    // Secures the premise of the next check: at this width or above, the bar has no reason to
    // stack.
    EXPECT_GE(sheet->width(), PurchaseSheet::kStackBelowWidth);
    EXPECT_FALSE(sheet->orderBarStacked()) << "a wide sheet puts the amount beside the button";
    window.resize(420, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->orderBarStacked(); }, 2000)) << sheet->width();
    const auto *bar = sheet->findChild<QWidget *>(QStringLiteral("order-bar"));
    ASSERT_NE(bar, nullptr);
    // The bar reports itself as stacked before the button need have its new width, hence a second
    // wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->primaryButton()->width() == bar->width(); }, 2000))
        << "the stacked button takes the whole width";
    EXPECT_EQ(ringOf(sheet->primaryButton()), nullptr);

    // The panel holds its answer, so the order stays placed-but-unanswered while we look.
    panel->freeze();
    sheet->primaryButton()->click();
    // There is no wait between the click and these checks: the ring, the empty text and the
    // disabled state must all be in place when click() returns, or a second click could order
    // twice.
    ASSERT_NE(ringOf(sheet->primaryButton()), nullptr);
    EXPECT_TRUE(sheet->primaryButton()->text().isEmpty());
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
    EXPECT_TRUE(sheet->orderBarStacked()) << "a new render keeps the width's choice";
    settleHeight(*sheet);
    const QWidget *ring = ringOf(sheet->primaryButton());
    EXPECT_TRUE(ring->isVisible());
    // The ring's geometry is in its parent's coordinates and the button's rect in its own. One
    // pixel right and one down makes 2 and still passes, which leaves room for rounding.
    EXPECT_LE((ring->geometry().center() - sheet->primaryButton()->rect().center()).manhattanLength(), 2)
        << "the ring sits in the button's middle";
    shoot(QStringLiteral("panel-purchase-placing-420"));
    // Widened while the answer is still held back, so the bar has to unstack with its button busy.
    window.resize(700, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->orderBarStacked(); }, 2000)) << sheet->width();
    settleHeight(*sheet);
    shoot(QStringLiteral("panel-purchase-placing-700"));
    panel->thaw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->step() == PaymentStep::selectMethod; }, 20000))
        << sheet->errorText().value_or(QString()).toStdString();
    EXPECT_EQ(ringOf(sheet->primaryButton()), nullptr);

    sheet->selectMethod(sheet->methods().front());
    // The same check for the second request, the payment itself; the panel is held again so that
    // the ring can be seen before an answer replaces it.
    panel->freeze();
    sheet->primaryButton()->click();
    ASSERT_NE(ringOf(sheet->primaryButton()), nullptr) << "Pay shows its request running";
    EXPECT_TRUE(sheet->primaryButton()->text().isEmpty());
    settleHeight(*sheet);
    shoot(QStringLiteral("panel-purchase-paying-request-700"));
    panel->thaw();
    // Which step follows depends on the method that happens to be first, a link or a code, so the
    // test only asks that the choice of method is left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->step() != PaymentStep::selectMethod; }, 20000))
        << sheet->errorText().value_or(QString()).toStdString();
}

// The picture itself is tested: what a reader gets from the drawn code is the link that is then
// paid, so a code that is drawn but wrong cannot end in success.
TEST_F(Sheet, TheQrCodeReadsAsThePayLinkAndPayingItEndsInThePlan)
{
    PurchaseSheet *sheet = openSheet(QStringLiteral("Pro"));
    ASSERT_NE(sheet, nullptr);
    placeOrderAndChoose(*sheet, QStringLiteral("Alipay"));
    sheet->primaryButton()->click();
    // A QR payment is recognised by its section being there, which needs the panel's answer to the
    // payment request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->qrSection() != nullptr; }, 20000))
        << sheet->errorText().value_or(QString()).toStdString();
    EXPECT_TRUE(opener.opened.isEmpty()) << "a QR payment opened a browser";
    QCoreApplication::processEvents();
    // Only the card with the code is grabbed, so nothing else in the window can disturb the
    // reader. No readable code gives an empty optional, which the assert below catches before it
    // is dereferenced.
    const std::optional<QString> value
        = decodeQrCode(sheet->qrSection()->view()->codeCard()->grab().toImage());
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->contains(u"/pay/" + sheet->tradeNo().value_or(QString()))) << value->toStdString();
    settleHeight(*sheet);
    vantrel::test::saveWidgetShot(window, QStringLiteral("panel-purchase-qr-light"));
    payLink(*value);
    expectSuccessWithPro(*sheet);
}

// Two ways out of a running payment: Escape, where the customer may change their mind, and a
// forced leave, where they can only confirm. The request count shows each time whether the poller
// lives on.
TEST_F(Sheet, LeavingWhileThePaymentIsCheckedAsksFirst)
{
    PurchaseSheet *sheet = openSheet(QStringLiteral("Basic"));
    ASSERT_NE(sheet, nullptr);
    // Taken while the sheet is the front route, to tell it later from the question laid over it.
    kit::Route *sheetRoute = navigator->top();
    placeOrderAndChoose(*sheet, QStringLiteral("Online payment"));
    sheet->primaryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->step() == PaymentStep::paying; }, 20000));
    pollFor(2100ms);
    // Without a running poller there would be nothing to ask about, and the checks below would
    // prove nothing.
    ASSERT_TRUE(sheet->poller() && !sheet->poller()->isStopped());

    // Presses Escape on the front overlay, waits for another overlay above the sheet, checks its
    // question and clicks the button with the given text. The cast at its start relies on the
    // sheet being in front when it is called.
    const auto escapeAndAnswer = [&](const QString &press) {
        auto *layer = static_cast<kit::OverlayRoute *>(navigator->top())->layer();
        QTest::keyClick(layer, Qt::Key_Escape);
        QWidget *dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                auto *top = dynamic_cast<kit::OverlayRoute *>(navigator->top());
                // A dialog counts only if it is an overlay other than the sheet's own; until then
                // the sheet's route is still the top one.
                dialog = top != nullptr && top != sheetRoute ? top->content() : nullptr;
                return dialog != nullptr;
            },
            3000));
        if (dialog == nullptr) {
            return;
        }
        QStringList texts;
        for (const QLabel *label : dialog->findChildren<QLabel *>()) {
            texts.append(label->text());
        }
        EXPECT_TRUE(texts.contains(QStringLiteral("Leave payment?"))) << texts.join(u'|').toStdString();
        for (kit::Button *button : dialog->findChildren<kit::Button *>()) {
            if (button->text() == press) {
                button->click();
            }
        }
    };

    escapeAndAnswer(QStringLiteral("Cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->top() == sheetRoute; }, 3000));
    // Counted after the dialog has closed, so only checks made after Cancel can raise the number.
    const int checks = requestCount(kOrderCheck);
    pollFor(4100ms);
    EXPECT_GT(requestCount(kOrderCheck), checks) << "Cancel keeps the poller checking";
    EXPECT_EQ(sheet->step(), PaymentStep::paying);

    // A road that cannot stop (the session ended) asks the same, with nothing to cancel.
    const QPointer<PurchaseSheet> guarded(sheet);
    // Not awaited here: the question has to be answered first, and the test itself answers it
    // further down.
    auto leaving = navigator->leaveAll({}, true);
    QWidget *question = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto *top = dynamic_cast<kit::OverlayRoute *>(navigator->top());
            question = top != nullptr && top != sheetRoute ? top->content() : nullptr;
            return question != nullptr;
        },
        3000));
    QStringList answers;
    kit::Button *confirm = nullptr;
    for (kit::Button *button : question->findChildren<kit::Button *>()) {
        answers.append(button->text());
        // Keeps the button already found when a later one has another text.
        confirm = button->text() == QStringLiteral("Confirm") ? button : confirm;
    }
    EXPECT_FALSE(answers.contains(QStringLiteral("Cancel"))) << answers.join(u'|').toStdString();
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    // Both are waited for: the guarded pointer turns null when the sheet is destroyed, and the
    // leave must also have come to its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return guarded.isNull() && leaving.isReady(); }, 3000))
        << "Confirm closes the sheet";
    // The old route may be gone by now, so its address is compared and not followed.
    EXPECT_NE(navigator->top(), sheetRoute);
    const int afterClose = requestCount(kOrderCheck);
    pollFor(4100ms);
    // 4100 ms is the span that brought new checks after Cancel, so an unchanged number means that
    // the checking has ended.
    EXPECT_EQ(requestCount(kOrderCheck), afterClose) << "the poller went with the sheet";
}

TEST_F(Sheet, CouponAndPeriodErrorsShowWhereTheyArise)
{
    PurchaseSheet *sheet = openSheet(QStringLiteral("Pro"));
    ASSERT_NE(sheet, nullptr);
    const int checks = requestCount(kCouponCheck);
    // Three blanks count as an empty code: the error is set on the client and the request count
    // stays as it was.
    enterCoupon(*sheet, QStringLiteral("   "));
    EXPECT_EQ(sheet->couponError(), QStringLiteral("Coupon Code cannot be empty"));
    EXPECT_EQ(sheet->couponField()->errorText(), QStringLiteral("Coupon Code cannot be empty"));
    EXPECT_EQ(requestCount(kCouponCheck), checks) << "an empty code is not sent";

    enterCoupon(*sheet, QStringLiteral("EXPIRED"));
    ASSERT_TRUE(sheet->couponError());
    EXPECT_FALSE(sheet->couponError()->isEmpty());
    EXPECT_EQ(sheet->couponField()->errorText(), sheet->couponError())
        << "the panel's message under the field";
    // One more than at the start: the blank code added nothing and this one added a single
    // request.
    EXPECT_EQ(requestCount(kCouponCheck), checks + 1);
    EXPECT_FALSE(sheet->purchase().coupon) << "no discount from a refused coupon";
    settleHeight(*sheet);
    vantrel::test::saveWidgetShot(window, QStringLiteral("panel-purchase-coupon-error-light"));
    // Closed before the loop below opens sheets of its own, so each of those is looked at alone.
    kit::Navigator::closeRouteOf(sheet);

    struct Row {
        const char *plan;
        // No value means that the plan has no price for the period, and so no button for it
        // either.
        std::optional<QString> shownPrice;
    };
    // A traffic reset shows the reset price only; a plan without one has nothing to order.
    for (const Row &row :
        {Row {"Basic", QStringLiteral("¥10.00")}, Row {"Traffic pack 50 GB", std::nullopt}}) {
        SCOPED_TRACE(row.plan);
        PurchaseSheet *reset = openSheet(QString::fromLatin1(row.plan), QStringLiteral("reset_price"));
        ASSERT_NE(reset, nullptr);
        // Called on the spot, so the list can be const. Hidden buttons are left out, as only what
        // the customer can see is counted.
        const QList<QAbstractButton *> periods = [&] {
            QList<QAbstractButton *> found;
            for (QAbstractButton *button : reset->findChildren<QAbstractButton *>()) {
                if (button->objectName().startsWith(u"period-") && button->isVisible()) {
                    found.append(button);
                }
            }
            return found;
        }();
        if (row.shownPrice) {
            // A single period, although Basic is sold by others too: a sheet opened for a reset
            // must not offer them.
            ASSERT_EQ(periods.size(), 1);
            EXPECT_EQ(periods.front()->objectName(), QStringLiteral("period-reset_price"));
            EXPECT_TRUE(reset->summaryTexts().contains(*row.shownPrice))
                << reset->summaryTexts().join(u'|').toStdString();
            EXPECT_TRUE(reset->primaryButton()->isEnabled());
        } else {
            EXPECT_TRUE(periods.isEmpty());
            const auto *empty = reset->findChild<QLabel *>(QStringLiteral("period-empty"));
            ASSERT_NE(empty, nullptr);
            EXPECT_EQ(empty->text(), QStringLiteral("Select Period cannot be empty"));
            EXPECT_FALSE(reset->primaryButton()->isEnabled());
        }
        kit::Navigator::closeRouteOf(reset);
        QCoreApplication::processEvents();
    }
}

// Walks right once and left twice over the periods: from 0 to 1, back to 0, and then still 0, as
// the row does not wrap round.
TEST_F(Sheet, ArrowKeysPickAPeriodAndKeepTheFocusOnIt)
{
    PurchaseSheet *sheet = openSheet(QStringLiteral("Pro"));
    ASSERT_NE(sheet, nullptr);
    // The order of the periods is taken from the same plan the sheet holds, so the test does not
    // depend on which periods the panel sells.
    const vantrel::panel::PricingOptions options
        = vantrel::panel::pricingOptions(sheet->purchase().plan, std::nullopt);
    ASSERT_GE(options.size(), 2U);
    const auto focusedPeriod = [] {
        QWidget *focus = QApplication::focusWidget();
        return focus != nullptr ? focus->objectName() : QString();
    };
    auto *first = sheet->findChild<QAbstractButton *>(u"period-" + options[0].first);
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::TabFocusReason);
    // Each key goes to whatever has the focus at that moment. The row is made again at every
    // choice, so the button found above must not be used after the first key.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(sheet->purchase().selectedPeriod, options[1].first);
    EXPECT_EQ(focusedPeriod(), u"period-" + options[1].first);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(sheet->purchase().selectedPeriod, options[0].first) << "the first period stays the first";
}

// The header keeps its title to two lines and the plan's name to one; the chosen period reads
// as chosen and its tint comes over 160 ms of virtual time; the coupon field has a label that
// stays while a code is typed; a text size changed while the sheet is open stacks its bar.
TEST_F(Sheet, HeaderPeriodsCouponLabelAndALiveTextSize)
{
    window.resize(700, 900);
    // Only this copy gets the long name. The sheet is therefore opened directly, since openSheet
    // would look the plan up by name in the shop.
    Plan plan = planNamed(QStringLiteral("Pro"));
    plan.name = QStringLiteral("Pro with a name far too long for one line of the sheet, even in a window "
                               "that is seven hundred wide, so it has to be cut");
    PurchaseSheet *sheet = PurchaseSheet::open(*context, home, plan, std::nullopt);
    ASSERT_NE(sheet, nullptr);
    settleHeight(*sheet);

    auto *title = sheet->findChild<QWidget *>(QStringLiteral("sheet-title"));
    ASSERT_NE(title, nullptr);
    const int titleLine
        = QFontMetrics(kit::themeOf(sheet).text[kit::TextRole::titleLarge].font()).lineSpacing();
    // At 48 wide the title would need more lines than two; the height asked for must still be
    // exactly two.
    EXPECT_EQ(title->heightForWidth(48), 2 * titleLine) << "a narrow title stops at two lines";
    auto *planName = sheet->findChild<QLabel *>(QStringLiteral("sheet-plan-name"));
    ASSERT_NE(planName, nullptr);
    EXPECT_LT(planName->height(), 2 * QFontMetrics(planName->font()).lineSpacing())
        << "the name keeps to one line";
    // The right end of the name, in the sheet's coordinates, must not lie beyond its edge: the
    // text is cut, the sheet is not widened.
    EXPECT_LE(planName->mapTo(sheet, QPoint(planName->width(), 0)).x(), sheet->width());

    const vantrel::panel::PricingOptions options = vantrel::panel::pricingOptions(plan, std::nullopt);
    ASSERT_GE(options.size(), 2U);
    // The row is made again at every choice; the one shown is the one that counts.
    const auto option = [&](int i) -> PeriodOption * {
        const QString name = QStringLiteral("period-") + options[static_cast<std::size_t>(i)].first;
        for (PeriodOption *each : sheet->findChildren<PeriodOption *>(name)) {
            if (each->isVisible()) {
                return each;
            }
        }
        return nullptr;
    };
    ASSERT_NE(option(0), nullptr);
    ASSERT_NE(option(1), nullptr);
    const kit::Theme &theme = kit::themeOf(sheet);
    // Both styles are taken as copies before anything is clicked, so they describe one and the
    // same render.
    const kit::ButtonStyle chosen = option(0)->style();
    const kit::ButtonStyle other = option(1)->style();
    EXPECT_TRUE(option(0)->isChosen());
    EXPECT_EQ(chosen.outline, theme.color(colour::Role::primary));
    EXPECT_GT(chosen.outlineWidth, other.outlineWidth) << "the chosen border is the stronger one";
    EXPECT_GE(chosen.label.weight, 700);
    EXPECT_LT(other.label.weight, 700);
    // rgb() leaves the alpha out, so colour and strength of the tint are compared apart: the
    // colour is the primary one, the strength is checked on the next line.
    EXPECT_EQ(chosen.container.rgb(), theme.color(colour::Role::primary).rgb());
    EXPECT_NEAR(chosen.container.alphaF(), PeriodOption::kTintAlpha, 0.01) << "the primary tint";
    EXPECT_EQ(other.container.alpha(), 0);

    auto *couponLabel = sheet->findChild<QLabel *>(QStringLiteral("coupon-label"));
    ASSERT_NE(couponLabel, nullptr);
    EXPECT_EQ(couponLabel->text(), i18n::appLocalizations().couponCode());
    EXPECT_TRUE(sheet->couponField()->hintText().isEmpty()) << "a label, not a hint that typing hides";
    sheet->couponField()->editor()->setText(QStringLiteral("SPRING"));
    EXPECT_TRUE(couponLabel->isVisible());
    settleHeight(*sheet);
    shoot(QStringLiteral("panel-purchase-periods-700"));

    // The tint changes hands over 160 ms of the page's clock.
    window.scope->setReducedMotion(false);
    option(1)->click();
    ASSERT_TRUE(option(1)->isChosen());
    // The clock has not moved since the click, so the tint is still where it was: nothing on the
    // new period, all of it on the old one. After 80 of 160 ms both stand at a half.
    EXPECT_DOUBLE_EQ(option(1)->tint(), 0.0);
    EXPECT_DOUBLE_EQ(option(0)->tint(), 1.0);
    app.clock.advance(80ms);
    EXPECT_NEAR(option(1)->tint(), 0.5, 0.01);
    EXPECT_NEAR(option(0)->tint(), 0.5, 0.01);
    app.clock.advance(80ms);
    EXPECT_DOUBLE_EQ(option(1)->tint(), 1.0);
    EXPECT_DOUBLE_EQ(option(0)->tint(), 0.0);
    // Motion is reduced again before the themes below are changed, so those checks concern the
    // layout alone.
    window.scope->setReducedMotion(true);

    // The text size passes 1.3 while the sheet is open: the amount goes above a full-width
    // button, and back; a step this small may leave every line its height, so no resize says so.
    const auto scaled = [](double factor) {
        // The scheme is built from the same values each time, so only the text factor differs
        // between the themes.
        const auto generated = colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, false);
        return kit::buildClientTheme(generated, kit::ThemeMode::light, factor);
    };
    window.scope->setTheme(scaled(1.3));
    // The limit itself does not stack; 1.31 is the first value tried above it. The window is still
    // 700 wide, so a stacked bar here comes from the text size and not from the width.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->orderBarStacked(); }, 2000)) << "1.3 is not above 1.3";
    settleHeight(*sheet);
    window.scope->setTheme(scaled(1.31));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->orderBarStacked(); }, 2000)) << "no re-stack at 1.31";
    window.scope->setTheme(scaled(1.0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->orderBarStacked(); }, 2000));
}

// Moves the clock by hand to the start, the middle and the end of a fade, then checks two cases
// that must not fade at all.
TEST_F(Sheet, StepsCrossFadeOverThreeHundredMillisecondsOfVirtualTime)
{
    // The sheet's own entrance runs on real time: it is over before the steps are watched.
    PurchaseSheet *sheet = openSheet(QStringLiteral("Basic"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->isCrossFading()) << "the first step appears without a fade";
    window.scope->setReducedMotion(false);
    placeOrderAndChoose(*sheet, QStringLiteral("Online payment"));
    ASSERT_TRUE(sheet->isCrossFading());
    // However long the panel took in real time, the virtual clock has stood still since the step
    // changed, so the fade is exactly at its start.
    EXPECT_DOUBLE_EQ(sheet->crossFadeProgress(), 0.0);
    app.clock.advance(150ms);
    // 150 of 300 ms is a half. The second 150 ms complete the fade, and the sheet must then say so
    // by itself.
    EXPECT_NEAR(sheet->crossFadeProgress(), 0.5, 0.06);
    vantrel::test::saveWidgetShot(window, QStringLiteral("panel-purchase-crossfade-light"));
    app.clock.advance(150ms);
    EXPECT_FALSE(sheet->isCrossFading());

    // A render within the same step does not fade; with reduced motion a new step is there at once.
    sheet->selectMethod(sheet->methods().front());
    EXPECT_FALSE(sheet->isCrossFading());
    window.scope->setReducedMotion(true);
    sheet->cancelPaymentCheck();
    sheet->primaryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->step() == PaymentStep::paying; }, 20000));
    EXPECT_FALSE(sheet->isCrossFading());
}

} // namespace
} // namespace vantrel::ui::panel::test
