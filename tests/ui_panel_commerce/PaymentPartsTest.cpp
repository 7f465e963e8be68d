// The QR payment section and the payment method choice, against the stand-in panel where an
// order is paid, and as plain widgets for their look.
#include "PanelUiFixture.h"
#include "QrDecode.h"
#include "support/WidgetShot.h"

#include "panel/state/CheckoutFlow.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Radio.h"
#include "ui/panel/commerce/PanelPaymentMethodSelector.h"
#include "ui/panel/commerce/PanelQrPaymentSection.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace vantrel::ui::panel::test {
namespace {

using namespace std::chrono_literals;

class QrPayment : public PanelUiTest {
protected:
    // A new order of the Basic plan checked out with the QR method: its trade number and value.
    std::pair<QString, QString> qrOrder()
    {
        auto saving = commerce->saveOrder(std::nullopt, QStringLiteral("month_price"), 1);
        const QString tradeNo = wait(saving);
        vantrel::panel::PaymentMethod alipay;
        alipay.id = 1;
        QString value;
        vantrel::panel::PanelCheckoutFlowCallbacks callbacks;
        callbacks.onQrPayment = [&value](vantrel::panel::CheckoutQrPayload payload) -> QCoro::Task<void> {
            value = payload.value;
            co_return;
        };
        auto flow = vantrel::panel::runPanelCheckoutFlow(*commerce, opener, tradeNo, alipay,
            QStringLiteral("cannot open"), QStringLiteral("failed"), std::move(callbacks));
        wait(flow);
        EXPECT_TRUE(opener.opened.isEmpty()) << "a QR payment opened a browser";
        return {tradeNo, value};
    }

    void pay(const QString &link)
    {
        const QUrl url(link);
        const auto answer = panel->postForm(url.path().toStdString(),
            {{"token", QUrlQuery(url).queryItemValue(QStringLiteral("token")).toStdString()}});
        ASSERT_EQ(answer.status, 200) << answer.body;
    }

    // Moves virtual time on while the real loop delivers the panel's answers.
    void runFor(std::chrono::milliseconds span)
    {
        for (auto passed = 0ms; passed < span; passed += 50ms) {
            app.clock.advance(50ms);
            QTest::qWait(1);
        }
    }

    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
    {
        for (auto passed = 0ms; passed < limit; passed += 50ms) {
            if (done())
                return true;
            app.clock.advance(50ms);
            QTest::qWait(5);
        }
        return done();
    }
};

TEST_F(QrPayment, TheCodeReadsAsThePayLinkAndPayingItReportsWithinOnePoll)
{
    startPanel();
    loadConfig();
    signIn();
    const auto [tradeNo, value] = qrOrder();
    ASSERT_TRUE(value.contains(QStringLiteral("/pay/") + tradeNo)) << value.toStdString();

    window.resize(420, 900);
    auto *layout = new QVBoxLayout(&window);
    std::vector<PanelQrPaymentResult> results;
    auto *section = new PanelQrPaymentSection(
        *context, tradeNo, value, 150,
        [&results](PanelQrPaymentResult result) -> QCoro::Task<void> {
            results.push_back(result);
            co_return;
        },
        [] {}, &window);
    layout->addWidget(section);
    ASSERT_TRUE(window.showActive());
    EXPECT_FALSE(section->view()->checkButton()->isEnabled()) << "the check is disabled from creation";
    EXPECT_EQ(section->view()->codeCard()->codeSide(), 220);

    const QImage picture = section->view()->codeCard()->grab().toImage();
    EXPECT_EQ(decodeQrCode(picture), value);

    section->view()->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), value);

    runFor(2100ms);
    EXPECT_TRUE(results.empty());
    const int checksBefore = requestCount("/api/v1/user/order/check");
    pay(value);
    runFor(2100ms);
    // The poll went out within that span; its answer comes on the real loop, which a busy
    // machine may deliver late.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 10000));
    EXPECT_EQ(results, std::vector {PanelQrPaymentResult::success});
    EXPECT_LE(requestCount("/api/v1/user/order/check") - checksBefore, 2) << "more than one poll to notice";
}

TEST_F(QrPayment, AfterTheLastAttemptTheManualCheckOpensAndReportsAPendingOrder)
{
    startPanel();
    loadConfig();
    signIn();
    const auto [tradeNo, value] = qrOrder();
    auto *layout = new QVBoxLayout(&window);
    auto *section = new PanelQrPaymentSection(
        *context, tradeNo, value, 3, [](PanelQrPaymentResult) -> QCoro::Task<void> { co_return; }, [] {},
        &window);
    layout->addWidget(section);
    ASSERT_TRUE(window.showActive());
    QSignalSpy shown(snackBars.get(), &kit::SnackBarHost::shown);
    // Each attempt waits for its answer on the real loop before the next one is timed, so on a
    // busy machine the attempts need more steps of virtual time than their 2 s apart.
    ASSERT_TRUE(runUntil([&] { return section->view()->checkButton()->isEnabled(); }, 30s));
    EXPECT_EQ(shown.last().first().toString(), QStringLiteral("Payment request failed"));

    section->view()->checkButton()->click();
    EXPECT_FALSE(section->view()->checkButton()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return section->view()->checkButton()->isEnabled(); }, 10000));
    EXPECT_EQ(shown.last().first().toString(), QStringLiteral("Waiting for Payment..."));
}

TEST(QrCodeSide, FollowsTheWidthTheWindowHeightAndTheCap)
{
    EXPECT_EQ(CheckoutQrPaymentView::codeSideFor(300, 900), 220);
    EXPECT_EQ(CheckoutQrPaymentView::codeSideFor(250, 900), 178);
    EXPECT_EQ(CheckoutQrPaymentView::codeSideFor(800, 400), 180);
    EXPECT_EQ(CheckoutQrPaymentView::codeSideFor(40, 900), 0);
    EXPECT_EQ(CheckoutQrPaymentView::codeSideFor(300, -10), 0);
}

vantrel::panel::PaymentMethod methodOf(
    qint64 id, const QString &name, std::optional<QString> icon = std::nullopt)
{
    vantrel::panel::PaymentMethod method;
    method.id = id;
    method.name = name;
    method.payment = QStringLiteral("EPay");
    method.icon = std::move(icon);
    return method;
}

class MethodChoice : public ::testing::Test {
protected:
    MethodChoice()
    {
        window.resize(420, 700);
        cache = std::make_unique<vantrel::panel::PanelImageCache>(dir.path(), fetcher, clock);
    }
    ~MethodChoice() override
    {
        qDeleteAll(window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    }

    async::VirtualClock clock;
    QTemporaryDir dir;
    CountingImageFetcher fetcher;
    std::unique_ptr<vantrel::panel::PanelImageCache> cache;
    PanelWindow window;
};

TEST_F(MethodChoice, AReloadedCopyStaysChosenAndBlankIconsAskForNothing)
{
    auto *layout = new QVBoxLayout(&window);
    auto *selector = new PanelPaymentMethodSelector(*cache, {}, &window);
    layout->addWidget(selector);
    layout->addStretch();
    const QList methods {methodOf(1, QStringLiteral("Alipay"), QStringLiteral("   ")),
        methodOf(2, QStringLiteral("Online payment")), methodOf(3, QStringLiteral("USDT"))};
    auto reloaded = methods[1];
    reloaded.name = QStringLiteral("Online payment (reloaded)");
    selector->setMethods(methods, reloaded);
    std::optional<vantrel::panel::PaymentMethod> picked;
    QObject::connect(selector, &PanelPaymentMethodSelector::changed, selector,
        [&](const vantrel::panel::PaymentMethod &method) {
            picked = method;
            selector->setSelected(method);
        });
    ASSERT_TRUE(window.showActive());
    EXPECT_EQ(selector->tiles()[1]->radio()->isChecked(), true);
    for (const PaymentMethodTile *tile : selector->tiles()) {
        EXPECT_FALSE(tile->requestsIcon());
    }
    EXPECT_EQ(fetcher.fetches, 0);

    selector->tiles()[1]->radio()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->id, 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(picked->id, 2);
}

TEST_F(MethodChoice, TwentyMethodsScrollInsideTheirShareOfTheWindow)
{
    for (const kit::ThemeMode mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        PanelWindow shown(mode);
        shown.resize(420, 700);
        shown.fill(mode);
        auto *layout = new QVBoxLayout(&shown);
        PanelPaymentMethodSelector::Options options;
        options.scrollable = true;
        options.showUnselectedBorder = true;
        options.contentPadding = QMargins(16, 0, 16, 0);
        auto *selector = new PanelPaymentMethodSelector(*cache, options, &shown);
        QList<vantrel::panel::PaymentMethod> methods;
        for (int i = 1; i <= 20; ++i) {
            methods.append(methodOf(i, QStringLiteral("Method %1").arg(i)));
        }
        selector->setMethods(methods, methods[0]);
        layout->addWidget(selector);
        layout->addStretch();
        ASSERT_TRUE(shown.showActive());
        EXPECT_LE(selector->scrollArea()->height(), static_cast<int>(700 * 0.48));
        EXPECT_GT(selector->scrollArea()->verticalScrollBar()->maximum(), 0);
        vantrel::test::saveWidgetShot(shown,
            QStringLiteral("panel-commerce-methods-%1")
                .arg(mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

} // namespace
} // namespace vantrel::ui::panel::test
