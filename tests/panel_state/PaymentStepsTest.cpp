// The payment steps on their own: checkout answers, the order status poller on virtual time,
// the amounts of a purchase and the account refresh after a payment.
#include "../async/AsyncTestSupport.h"

#include "panel/records/PanelDisplay.h"
#include "panel/state/CheckoutFlow.h"
#include "panel/state/OrderStatusPoller.h"
#include "panel/state/PurchaseAmounts.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::panel {
namespace {

using namespace std::chrono_literals;
using async::Duration;
using async::VirtualClock;

// Agrees to any link and records what it was asked to open, so a refusal in a test must come from
// the resolver's own check and not from the opener.
class RecordingOpener final : public ExternalUrlOpener {
public:
    bool canOpen(const QUrl &) override { return true; }
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// One answer of the checkout endpoint as JSON text and the outcome it must read as; the name is
// what a failing row prints.
struct CheckoutRow {
    const char *name;
    const char *answer;
    // "success", "qr:<value>", "url:<value>" or "none".
    const char *expected;
};

// Flattens a parsed answer to one string for the table. Success is looked at first, then the QR
// value, then the link, so an answer that carried more than one would show as the earliest of
// these.
std::string describeParsed(const ParsedCheckoutResult &parsed)
{
    if (parsed.isSuccess) {
        return "success";
    }
    if (parsed.qrPayload) {
        return "qr:" + parsed.qrPayload->value.toStdString();
    }
    if (parsed.paymentUrl) {
        return "url:" + parsed.paymentUrl->toStdString();
    }
    return "none";
}

TEST(CheckoutAnswers, EveryShapeReadsAsOneOutcome)
{
    // The type decides the kind of outcome and the keys supply its value. With type 0 a lone "url"
    // therefore becomes a QR value, and "qr_code" wins over a "url" beside it; without a type the
    // key itself tells which kind it is. Text is trimmed, values that are not text are passed
    // over, and nested "data" is followed to a limited depth: two wrappers are still read, four
    // give nothing.
    const CheckoutRow rows[] = {
        {"bare true", "true", "success"},
        {"type -1", R"({"type":-1})", "success"},
        {"type -1 as text", R"({"type":"-1"})", "success"},
        {"data true", R"({"data":true})", "success"},
        {"success true", R"({"success":true})", "success"},
        {"nested type -1", R"({"data":{"type":-1}})", "success"},
        {"type 0 with text data", R"({"type":0,"data":"q"})", "qr:q"},
        {"type 1 with text data", R"({"type":1,"data":"u"})", "url:u"},
        {"trimmed two levels down", R"({"data":{"data":{"payment_url":" u "}}})", "url:u"},
        {"four levels down", R"({"data":{"data":{"data":{"data":{"payment_url":"u"}}}}})", "none"},
        {"url keys back up the qr keys", R"({"type":0,"data":{"url":"x"}})", "qr:x"},
        {"qr keys first for type 0", R"({"type":0,"url":"u","qr_code":"q"})", "qr:q"},
        {"non-text url skipped", R"({"url":5,"link":"l"})", "url:l"},
        {"url keys in order", R"({"redirect":"r","pay_url":"p"})", "url:p"},
        {"qr value without type", R"({"code_url":"c"})", "qr:c"},
        {"blank text", R"("  ")", "none"},
        {"empty map", R"({})", "none"},
        {"list", R"([])", "none"},
        {"false", "false", "none"},
        {"bare text link", R"(" https://pay.example/x ")", "url:https://pay.example/x"},
    };
    for (const CheckoutRow &row : rows) {
        EXPECT_EQ(describeParsed(parseCheckoutResult(Json::parse(row.answer))), row.expected) << row.name;
    }
}

TEST(CheckoutAnswers, ResolvingOpensOnlyLinksTheSystemMayOpen)
{
    const QString cannotOpen = QStringLiteral("cannot open");
    const QString failed = QStringLiteral("failed");
    RecordingOpener opener;
    using Type = PanelCheckoutFlowResultType;

    const auto opened = resolvePanelCheckoutFlowResult(
        opener, cannotOpen, Json::parse(R"({"type":1,"data":"https://pay.example/o"})"), failed);
    EXPECT_EQ(opened.type, Type::externalPaymentStarted);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.front(), QUrl(QStringLiteral("https://pay.example/o")));

    // The first link has no scheme and the second has one that is not for the web. The opener
    // would accept both, so the resolver has to refuse them before it asks.
    for (const char *link : {"pay.example/o", "file:///etc/passwd"}) {
        const auto refused = resolvePanelCheckoutFlowResult(opener, cannotOpen, Json(link), failed);
        EXPECT_EQ(refused.type, Type::failure) << link;
        EXPECT_EQ(refused.message, cannotOpen) << link;
    }
    EXPECT_EQ(opener.opened.size(), 1) << "the opener saw a link it must not";

    // Answers without anything to pay with get the general failure text, unlike a link that was
    // found but refused, which gets the cannot-open text above.
    for (const char *answer : {R"("")", "{}", "[]"}) {
        const auto unusable = resolvePanelCheckoutFlowResult(opener, cannotOpen, Json::parse(answer), failed);
        EXPECT_EQ(unusable.type, Type::failure) << answer;
        EXPECT_EQ(unusable.message, failed) << answer;
    }
    const auto qr
        = resolvePanelCheckoutFlowResult(opener, cannotOpen, Json::parse(R"({"type":0,"data":"q"})"), failed);
    EXPECT_EQ(qr.type, Type::qrPayment);
    EXPECT_EQ(qr.qrPayload, CheckoutQrPayload {QStringLiteral("q")});
    EXPECT_EQ(resolvePanelCheckoutFlowResult(opener, cannotOpen, Json(true), failed).type, Type::success);
}

TEST(CheckoutAnswers, OrderStatusesReadAsPaidCancelledOrOpen)
{
    EXPECT_EQ(panelOrderCheckStatusOf(3), PanelOrderCheckStatus::success);
    EXPECT_EQ(panelOrderCheckStatusOf(4), PanelOrderCheckStatus::success);
    EXPECT_EQ(panelOrderCheckStatusOf(2), PanelOrderCheckStatus::cancelled);
    // Unknown numbers such as 5 and -1 count as open too, so an unexpected status never ends a
    // payment as paid or cancelled.
    for (const qint64 open : {0, 1, 5, -1}) {
        EXPECT_EQ(panelOrderCheckStatusOf(open), PanelOrderCheckStatus::pending) << open;
    }
}

// A checker that answers from a script, each answer after its own delay; the script's last entry
// repeats. A negative status is a failed check.
struct ScriptedChecks {
    struct Step {
        qint64 status;
        Duration delay {0};
    };

    // A reference, so the clock must outlive the script and any check still sleeping on it.
    VirtualClock &clock;
    std::vector<Step> steps;
    int calls = 0;
    std::vector<Duration> startedAt;

    // The checker keeps a pointer to this object, which must therefore stay in place for as long
    // as a poller may call it.
    OrderStatusPoller::Checker checker()
    {
        return [this]() -> QCoro::Task<qint64> {
            // The index stops at the last entry: with two steps, call 0 reads the first and calls
            // 1, 2 and on read the second. The script needs at least one step, since size() - 1
            // wraps on an empty one. The step is copied so that the answer after the sleep depends
            // on nothing outside the coroutine.
            const Step step = steps[std::min<std::size_t>(calls, steps.size() - 1)];
            ++calls;
            startedAt.push_back(std::chrono::duration_cast<Duration>(clock.now() - start));
            co_await clock.sleep(step.delay);
            // Thrown after the sleep, so a failed check takes its delay like an answered one.
            if (step.status < 0) {
                throw std::runtime_error("the panel did not answer");
            }
            co_return step.status;
        };
    }

    async::TimePoint start = clock.now();
};

using Script = std::vector<ScriptedChecks::Step>;

// A poller with its clock, script and log of reports. The members are destroyed in reverse order,
// so the poller goes before the script and the clock it uses.
struct PollerHarness {
    VirtualClock clock;
    ScriptedChecks checks {clock, {}, 0, {}, clock.now()};
    std::vector<OrderStatusPollResult> results;
    std::vector<Duration> reportedAt;
    std::unique_ptr<OrderStatusPoller> poller;

    explicit PollerHarness(Script steps, int maxAttempts = 30)
    {
        // The script is filled before the poller exists, and the poller makes no check until a
        // test calls start().
        checks.steps = std::move(steps);
        poller = std::make_unique<OrderStatusPoller>(
            clock, checks.checker(),
            [this](OrderStatusPollResult result) {
                results.push_back(result);
                reportedAt.push_back(std::chrono::duration_cast<Duration>(clock.now() - checks.start));
            },
            maxAttempts);
    }
};

TEST(OrderStatusPolling, FinalStatusesReportAtTheirCheckAndOpenOnesKeepPolling)
{
    struct Row {
        qint64 status;
        // Empty for an open status, which must report nothing and keep the poller running.
        std::optional<OrderStatusPollResult> result;
    };
    const Row rows[] = {{3, OrderStatusPollResult::success}, {4, OrderStatusPollResult::success},
        {2, OrderStatusPollResult::cancelled}, {0, std::nullopt}, {1, std::nullopt}, {5, std::nullopt}};
    for (const Row &row : rows) {
        PollerHarness harness(Script {{row.status}});
        harness.poller->start();
        // Moving the clock by nothing lets work that is due right now finish, without reaching the
        // first tick at 2 s.
        harness.clock.advance(0ms);
        if (row.result) {
            ASSERT_EQ(harness.results.size(), 1u) << row.status;
            EXPECT_EQ(harness.results.front(), *row.result);
            EXPECT_EQ(harness.reportedAt.front(), 0ms) << "the first check waits for no tick";
            // Time for five more ticks, none of which may lead to another check once the result is
            // out.
            harness.clock.advance(10s);
            EXPECT_EQ(harness.checks.calls, 1) << "a finished poller checked again";
        } else {
            harness.clock.advance(10s);
            EXPECT_TRUE(harness.results.empty()) << row.status;
            EXPECT_EQ(harness.checks.calls, 6) << "checks at 0, 2, 4, 6, 8 and 10 s";
        }
    }
}

TEST(OrderStatusPolling, OnlyFiveFailuresInARowEndTheRun)
{
    // Eight failures in all, but never more than four in a row: the answered check after each four
    // sets the count back to zero. The 20 s cover the whole script, whose last entry then repeats.
    PollerHarness interrupted(Script {{-1}, {-1}, {-1}, {-1}, {0}, {-1}, {-1}, {-1}, {-1}, {0}});
    interrupted.poller->start();
    interrupted.clock.advance(20s);
    EXPECT_TRUE(interrupted.results.empty());

    PollerHarness failing(Script {{-1}});
    failing.poller->start();
    // Checks fail at 0, 2, 4 and 6 s, which makes four; the fifth failure falls on the tick at 8
    // s.
    failing.clock.advance(7s);
    EXPECT_TRUE(failing.results.empty());
    failing.clock.advance(1s);
    ASSERT_EQ(failing.results.size(), 1u);
    EXPECT_EQ(failing.results.front(), OrderStatusPollResult::failed);
    EXPECT_EQ(failing.reportedAt.front(), 8s);
}

TEST(OrderStatusPolling, ASlowCheckSkipsTheTicksItSpansWithoutCountingThem)
{
    // The first check takes 5 s, the later ones no time, and three attempts are allowed. Checks
    // start at 0, 6 and 8 s, and the tick at 10 s finds the attempts used up. Had the skipped
    // ticks at 2 and 4 s counted, the limit would have been reached before the second check.
    PollerHarness harness(Script {{0, 5s}, {0}}, 3);
    harness.poller->start();
    harness.clock.advance(5s);
    EXPECT_EQ(harness.checks.calls, 1) << "ticks at 2 and 4 s found the check running";
    EXPECT_EQ(harness.poller->attempts(), 1);
    harness.clock.advance(1s);
    EXPECT_EQ(harness.checks.startedAt, (std::vector<Duration> {0ms, 6s}));
    harness.clock.advance(2s);
    EXPECT_EQ(harness.poller->attempts(), 3);
    EXPECT_TRUE(harness.results.empty());
    harness.clock.advance(2s);
    EXPECT_EQ(harness.results, (std::vector {OrderStatusPollResult::timeout}));
}

TEST(OrderStatusPolling, StopAndRestartDropTheAnswerOfTheCheckInFlight)
{
    PollerHarness stopped(Script {{3, 1s}});
    stopped.poller->start();
    stopped.clock.advance(500ms);
    stopped.poller->stop();
    // Well past the moment at 1 s when the check in flight answers "paid", so a late report would
    // show.
    stopped.clock.advance(10s);
    EXPECT_TRUE(stopped.results.empty());
    EXPECT_EQ(stopped.checks.calls, 1);

    // The first run's check would answer "paid" at 1 s; the second run, begun at 0.5 s, reads the
    // open status from the script.
    PollerHarness restarted(Script {{3, 1s}, {0}});
    restarted.poller->start();
    restarted.clock.advance(500ms);
    restarted.poller->start();
    restarted.clock.advance(0ms);
    EXPECT_EQ(restarted.checks.calls, 2) << "the new run checks at once";
    // The script counts calls over both runs, here 2, while the poller counts attempts anew for
    // each run.
    EXPECT_EQ(restarted.poller->attempts(), 1);
    // Takes the clock to 1.5 s, past the old answer at 1 s and short of the new run's next tick at
    // 2.5 s.
    restarted.clock.advance(1s);
    EXPECT_TRUE(restarted.results.empty()) << "the old run's paid answer reported";

    // Dropping the poller mid-check is a stop too.
    PollerHarness dropped(Script {{3, 1s}});
    dropped.poller->start();
    dropped.clock.advance(0ms);
    dropped.poller.reset();
    // The sleeping check still wakes at 1 s although its poller is gone; its answer must find no
    // one to report to.
    dropped.clock.advance(2s);
    EXPECT_TRUE(dropped.results.empty());
}

TEST(OrderStatusPolling, TheAttemptLimitReportsATimeoutAtTheNextTick)
{
    PollerHarness thirty(Script {{0}});
    thirty.poller->start();
    // With the default limit of 30, checks run at 0, 2 and so on up to 58 s. The last one still
    // gets its full interval, so the timeout comes with the tick at 60 s and not with the
    // thirtieth answer.
    thirty.clock.advance(59s);
    EXPECT_TRUE(thirty.results.empty());
    EXPECT_EQ(thirty.checks.startedAt.back(), 58s);
    thirty.clock.advance(1s);
    EXPECT_EQ(thirty.results, (std::vector {OrderStatusPollResult::timeout}));
    EXPECT_EQ(thirty.reportedAt.back(), 60s);
    EXPECT_EQ(thirty.checks.calls, 30);

    // The smallest limit follows the same rule: one check at 0 s, then the timeout at the 2 s
    // tick.
    PollerHarness one(Script {{0}}, 1);
    one.poller->start();
    one.clock.advance(0ms);
    EXPECT_TRUE(one.results.empty());
    one.clock.advance(2s);
    EXPECT_EQ(one.results, (std::vector {OrderStatusPollResult::timeout}));
    EXPECT_EQ(one.checks.calls, 1);
}

TEST(OrderStatusPolling, AHandlerThatStartsAgainGetsACleanRun)
{
    PollerHarness harness(Script {{2}, {0}});
    // Replaces the harness's poller with one whose handler starts it again from inside the report.
    // The finished run has to be closed before the handler is called, or its clean-up would end
    // the new run. The first check reads cancelled and the second reads open, so exactly one
    // report is expected.
    harness.poller = std::make_unique<OrderStatusPoller>(
        harness.clock, harness.checks.checker(),
        [&harness](OrderStatusPollResult result) {
            harness.results.push_back(result);
            harness.poller->start();
        },
        30);
    harness.poller->start();
    harness.clock.advance(0ms);
    EXPECT_EQ(harness.results, (std::vector {OrderStatusPollResult::cancelled}));
    EXPECT_EQ(harness.checks.calls, 2);
    EXPECT_EQ(harness.poller->attempts(), 1);
}

// Prices picked for their rounding: 10 % of 1995 is 199.5 and 50 % of 199 is 99.5, both exactly on
// the half. The two-year price stays unset, for the case of a period without a price.
Plan amountsPlan()
{
    Plan plan;
    plan.id = 7;
    plan.name = QStringLiteral("Pro");
    plan.monthPrice = 1999;
    plan.quarterPrice = 1995;
    plan.halfYearPrice = 199;
    plan.yearPrice = 3000;
    plan.resetPrice = 1000;
    return plan;
}

PurchaseSelection purchaseOf(const char *period, const char *coupon, qint64 balance = 0)
{
    PurchaseSelection purchase {
        amountsPlan(), std::nullopt, QString::fromLatin1(period), std::nullopt, balance, std::nullopt};
    // A null coupon means none was entered, which is different from a coupon that parses but takes
    // nothing off.
    if (coupon != nullptr) {
        purchase.coupon = Json::parse(coupon);
    }
    return purchase;
}

TEST(PurchaseAmounts, PricingOptionsFollowThePeriodOrderAndTheResetRequest)
{
    Plan plan = amountsPlan();
    plan.onetimePrice = 5;
    const PricingOptions all = pricingOptions(plan, std::nullopt);
    // Six prices are set and five are listed: the reset price appears when it is asked for by its
    // own period, as below.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.front().first, QStringLiteral("month_price"));
    EXPECT_EQ(all.back(), (std::pair {QStringLiteral("onetime_price"), qint64(5)}));
    EXPECT_EQ(pricingOptions(plan, kResetPricePeriod), (PricingOptions {{kResetPricePeriod, 1000}}));
    plan.resetPrice.reset();
    // A reset request without a reset price gives no options; it does not fall back to the
    // ordinary periods.
    EXPECT_TRUE(pricingOptions(plan, kResetPricePeriod).empty());
}

TEST(PurchaseAmounts, DiscountsRoundHalfAwayFromZeroAndClampTheSummary)
{
    struct Row {
        const char *name;
        const char *period;
        const char *coupon;
        qint64 discount;
        qint64 finalPrice;
    };
    // The halves go up: 199.5 becomes 200, and 99.5 becomes 100, which leaves 199 - 100 = 99.
    // Numbers may arrive as text, with separators. A fixed coupon of 500 on a price of 199 keeps
    // its full 500 as the discount, while the final price stops at 0.
    const Row rows[] = {
        {"10 % of 1999", "month_price", R"({"type":2,"value":10})", 200, 1799},
        {"10 % of 1995", "quarter_price", R"({"type":2,"value":"10"})", 200, 1795},
        {"50 % of 199", "half_year_price", R"({"type":2,"value":50})", 100, 99},
        {"fixed with separators", "year_price", R"({"type":1,"value":"1,500"})", 1500, 1500},
        {"fixed above the price", "half_year_price", R"({"type":1,"value":500})", 500, 0},
        {"unknown type", "year_price", R"({"type":3,"value":500})", 0, 3000},
        {"type not numeric", "year_price", R"({"type":"fixed","value":500})", 0, 3000},
        {"no coupon", "year_price", nullptr, 0, 3000},
        {"period without a price", "two_year_price", R"({"type":1,"value":500})", 0, 0},
    };
    for (const Row &row : rows) {
        const PurchaseSelection purchase = purchaseOf(row.period, row.coupon);
        EXPECT_EQ(discountAmount(purchase), row.discount) << row.name;
        EXPECT_EQ(finalPrice(purchase), row.finalPrice) << row.name;
    }

    PurchaseSelection unselected = purchaseOf("year_price", R"({"type":1,"value":500})");
    // A coupon has nothing to apply to until a period is chosen.
    unselected.selectedPeriod.reset();
    EXPECT_EQ(discountAmount(unselected), 0);

    // The summary holds price, discount, balance used and amount to pay. Here, unlike in
    // discountAmount(), the coupon of 500 is cut to the price of 199 so that the parts add up.
    EXPECT_EQ(buildConfirmAmountSummary(purchaseOf("half_year_price", R"({"type":1,"value":500})")),
        (OrderAmountSummary {199, 199, 0, 0}));
    // Of a balance of 5000 the summary uses the 3000 that the plan costs, which leaves nothing to
    // pay.
    EXPECT_EQ(buildConfirmAmountSummary(purchaseOf("year_price", nullptr, 5000)),
        (OrderAmountSummary {3000, 0, 3000, 0}));
    EXPECT_EQ(estimateActualAmount(purchaseOf("year_price", nullptr, 5000)), 0);

    Plan huge = amountsPlan();
    huge.yearPrice = 5'000'000'000LL;
    const PurchaseSelection hugePurchase {
        huge, std::nullopt, QStringLiteral("year_price"), std::nullopt, 0, std::nullopt};
    // A price beyond the largest order amount is held at that limit instead of being passed on.
    EXPECT_EQ(buildConfirmAmountSummary(hugePurchase).productPrice, kMaxOrderAmount);
}

TEST(PurchaseAmounts, TheCheckoutSummarySplitsTheOrdersReduction)
{
    PurchaseSelection purchase = purchaseOf("year_price", R"({"type":1,"value":500})");
    Order order;
    order.totalAmount = 3000;
    order.actualAmount = 1000;
    purchase.order = order;
    // The order took 3000 - 1000 = 2000 off. The coupon explains 500 of it, so the other 1500 is
    // shown as balance.
    EXPECT_EQ(buildCheckoutAmountSummary(purchase), (OrderAmountSummary {3000, 500, 1500, 1000}));
    purchase.coupon = Json::parse(R"({"type":1,"value":2500})");
    // A coupon of 2500 is more than the 2000 the order took off, so it is cut to 2000 and the
    // balance share is 0, not negative.
    EXPECT_EQ(buildCheckoutAmountSummary(purchase), (OrderAmountSummary {3000, 2000, 0, 1000}));

    // Without the order's amounts the estimate and the selected price stand in.
    purchase.order = Order {};
    purchase.balance = 700;
    // The coupon leaves 3000 - 2500 = 500, and the balance of 700 covers it: 500 is used and 0 is
    // left to pay.
    EXPECT_EQ(buildCheckoutAmountSummary(purchase), (OrderAmountSummary {3000, 2500, 500, 0}));
}

TEST(PurchaseAmounts, BalanceMethodsAreHiddenOnlyWhileSomethingIsLeftToPay)
{
    const auto method = [](qint64 id, const char *name, const char *payment) {
        PaymentMethod made;
        made.id = id;
        made.name = QString::fromUtf8(name);
        made.payment = QString::fromUtf8(payment);
        return made;
    };
    const PaymentMethod card = method(1, "Card", "Stripe");
    // The same name and payment as the card, so its id of 0 alone marks it as a balance method.
    // The others are recognised by their payment in any letter case, or by their name.
    const PaymentMethod zero = method(0, "Card", "Stripe");
    const PaymentMethod wallet = method(2, "Pay", "MyWALLET");
    const PaymentMethod yue = method(3, "账户余额", "Manual");
    const PaymentMethod balanceName = method(4, "Use Balance", "Manual");
    for (const PaymentMethod &balance : {zero, wallet, yue, balanceName}) {
        EXPECT_TRUE(isBalanceMethod(balance)) << balance.toString().toStdString();
    }
    EXPECT_FALSE(isBalanceMethod(card));

    const QList<PaymentMethod> all {wallet, card, yue};
    PurchaseSelection purchase = purchaseOf("year_price", nullptr);
    Order order;
    order.actualAmount = 0;
    purchase.order = order;
    EXPECT_EQ(filterPaymentMethodsForOrder(purchase, all), all);
    purchase.order->actualAmount = 1;
    EXPECT_EQ(filterPaymentMethodsForOrder(purchase, all), QList<PaymentMethod> {card});
    // When hiding the balance methods would leave none at all, the list comes back whole, so there
    // is still something to choose.
    EXPECT_EQ(filterPaymentMethodsForOrder(purchase, QList<PaymentMethod> {wallet, yue}),
        (QList<PaymentMethod> {wallet, yue}));
    purchase.order.reset();
    purchase.balance = 5000;
    // Without an order the estimate decides: 3000 less a balance of 5000 stops at 0.
    EXPECT_EQ(filterPaymentMethodsForOrder(purchase, all), all) << "the estimate leaves nothing to pay";
}

// An account that counts as renewed: signed in, with a plan and an expiry in the future. The
// subscription is made anew on each call, so a test that alters one does not touch another's.
UserState validAccount()
{
    UserState account;
    account.isLoggedIn = true;
    auto subscribe = std::make_shared<UserSubscribe>();
    subscribe->planId = 2;
    subscribe->expiredAt = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    account.subscribe = subscribe;
    return account;
}

TEST(PaymentRefresh, RetriesOnTheClockUntilAProfileOfARunningPlanArrives)
{
    VirtualClock clock;
    const auto start = clock.now();
    int calls = 0;
    std::vector<Duration> callTimes;
    PaymentRefreshSteps steps {[&]() -> QCoro::Task<std::optional<model::Profile>> {
                                   callTimes.push_back(
                                       std::chrono::duration_cast<Duration>(clock.now() - start));
                                   // The first try fails as if the plan were still being
                                   // activated; the second, 400 ms later, brings a profile and
                                   // ends the refresh.
                                   if (++calls == 1) {
                                       throw std::runtime_error("activating");
                                   }
                                   co_return model::Profile {};
                               },
        [] { return validAccount(); }};
    auto refreshing = refreshPanelUserAfterPayment(clock, steps);
    clock.advance(399ms);
    EXPECT_FALSE(refreshing.isReady());
    clock.advance(1ms);
    ASSERT_TRUE(refreshing.isReady());
    async::testing::resultOf(refreshing);
    EXPECT_EQ(callTimes, (std::vector<Duration> {0ms, 400ms}));
}

TEST(PaymentRefresh, FailsWithTheLastErrorOnlyWhenNoAttemptSucceeded)
{
    VirtualClock clock;
    int calls = 0;
    PaymentRefreshSteps throwing {[&]() -> QCoro::Task<std::optional<model::Profile>> {
                                      throw std::runtime_error("attempt " + std::to_string(++calls));
                                      // Never reached, but it makes the lambda a coroutine, so the
                                      // error is kept in the task instead of leaving the call
                                      // itself.
                                      co_return std::nullopt;
                                  },
        [] { return validAccount(); }};
    auto failing = refreshPanelUserAfterPayment(clock, throwing);
    // Long enough for all five tries and the pauses between them.
    clock.advance(5200ms);
    ASSERT_TRUE(failing.isReady());
    EXPECT_THROW(
        {
            try {
                async::testing::resultOf(failing);
            } catch (const std::runtime_error &error) {
                EXPECT_STREQ(error.what(), "attempt 5");
                // Thrown on so that EXPECT_THROW sees it; the message, checked first, shows that
                // the last try's error is the one kept.
                throw;
            }
        },
        std::runtime_error);
    auto safely = refreshPanelUserAfterPaymentSafely(clock, throwing);
    clock.advance(5200ms);
    ASSERT_TRUE(safely.isReady());
    // The same failing steps again, but this variant keeps the error from its caller.
    EXPECT_NO_THROW(async::testing::resultOf(safely));

    // An account error ends the retries at once; an expired plan keeps them going.
    int errorCalls = 0;
    auto accountError = refreshPanelUserAfterPayment(clock,
        {[&]() -> QCoro::Task<std::optional<model::Profile>> {
             ++errorCalls;
             co_return std::nullopt;
         },
            [] {
                UserState account = validAccount();
                account.error = QStringLiteral("token expired");
                return account;
            }});
    clock.advance(0ms);
    EXPECT_TRUE(accountError.isReady());
    EXPECT_EQ(errorCalls, 1);

    int expiredCalls = 0;
    auto expired = refreshPanelUserAfterPayment(clock,
        {[&]() -> QCoro::Task<std::optional<model::Profile>> {
             ++expiredCalls;
             co_return model::Profile {};
         },
            [] {
                UserState account = validAccount();
                // One second after the epoch, long expired, so even a try that brings a profile
                // does not count as success. The cast is allowed because validAccount() created
                // the object as non-const.
                std::const_pointer_cast<UserSubscribe>(account.subscribe)->expiredAt = 1;
                return account;
            }});
    clock.advance(5200ms);
    EXPECT_TRUE(expired.isReady());
    EXPECT_EQ(expiredCalls, 5);
}

TEST(PaymentRefresh, AnAccountThatGoesBetweenTriesIsNotReachedAgain)
{
    // The first try finds the plan still activating; the account goes while the next one waits
    // (a sign-out, the client's end). Neither a failed nor a plain try may reach it after that.
    for (const bool failing : {false, true}) {
        VirtualClock clock;
        async::CancellationSource account;
        int calls = 0;
        int looks = 0;
        auto refreshing = refreshPanelUserAfterPayment(clock,
            {[&]() -> QCoro::Task<std::optional<model::Profile>> {
                 ++calls;
                 if (failing) {
                     throw std::runtime_error("activating");
                 }
                 co_return std::nullopt;
             },
                [&] {
                    ++looks;
                    return validAccount();
                },
                account.token()});
        // The first try runs inside the call, before the clock moves, so the cancellation below
        // falls into the pause before the second.
        EXPECT_EQ(calls, 1);
        account.cancel();
        clock.advance(5200ms);
        ASSERT_TRUE(refreshing.isReady());
        // The cancellation is what comes out, even when the try before it failed with an error of
        // its own.
        EXPECT_THROW(async::testing::resultOf(refreshing), async::Cancelled) << failing;
        EXPECT_EQ(calls, 1) << failing;
        // A try that throws never gets as far as looking at the account; a plain one looks once,
        // before the pause.
        EXPECT_EQ(looks, failing ? 0 : 1) << failing;
    }
}

} // namespace
} // namespace vantrel::panel
