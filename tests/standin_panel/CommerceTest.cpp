// Buying a plan: orders, coupons, checkout answers, the local payment page
// and what a paid order changes on the account.
#include "PanelProcess.h"

#include <gtest/gtest.h>

namespace vantrel::panel::test {

namespace {

// Follows orders from saving through checkout to payment or cancellation on both panel kinds, and
// compares the account before and after. saveOrder yields the trade number, which the other
// helpers take to find the order again. An order's status reads 0 while it waits, 2 once cancelled
// and 3 once paid. Amounts are in cents, and the tests count on the seeded balance of 1200, which
// a new order draws on as soon as it is saved.
class PanelStandinCommerce : public SignedInPanel {
protected:
    // The method is Json so that tests can send a number, decimal text or something invalid.
    // Without the Origin header v2board refuses the checkout with 403.
    HttpResult checkout(const std::string &tradeNo, const Json &method, bool withOrigin = true)
    {
        HttpCall call {"POST", "/api/v1/user/order/checkout",
            {{"Content-Type", "application/json"}, {"Authorization", auth}},
            Json {{"trade_no", tradeNo}, {"method", method}}.dump()};
        if (withOrigin)
            call.headers["Origin"] = panel.origin();
        return httpRequest(panel.port(), call);
    }
    // Returns an empty string when no trade number came back. The status check is not fatal, since
    // an ASSERT cannot be used in a function that returns a value.
    std::string saveOrder(const Json &body)
    {
        const auto answer = panel.postJson("/api/v1/user/order/save", body, auth);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json()["data"].is_string() ? answer.json()["data"].get<std::string>() : std::string();
    }
    Json order(const std::string &tradeNo)
    {
        return panel.get("/api/v1/user/order/detail?trade_no=" + tradeNo, auth).json()["data"];
    }
    // Asks the route that answers only the status number, so it does not depend on the order
    // details.
    int status(const std::string &tradeNo)
    {
        return panel.get("/api/v1/user/order/check?trade_no=" + tradeNo, auth).json()["data"].get<int>();
    }
};

TEST_P(PanelStandinCommerce, AnOrderPaidOnThePaymentPageRenewsThePlan)
{
    const Json before = panel.get("/api/v1/user/getSubscribe", auth).json()["data"];
    const std::string tradeNo
        = saveOrder({{"period", "quarter_price"}, {"plan_id", 1}, {"coupon_code", "WELCOME10"}});
    ASSERT_FALSE(tradeNo.empty());
    const Json saved = order(tradeNo);
    EXPECT_EQ(saved["type"], 2); // the account already runs this plan
    // The quarter costs 4200 and the coupon takes 10 percent, 420. Of the remaining 3780 the
    // balance pays its full 1200, which leaves 2580 to pay.
    EXPECT_EQ(saved["discount_amount"], 420);
    EXPECT_EQ(saved["balance_amount"], 1200);
    EXPECT_EQ(saved["total_amount"], 4200 - 420 - 1200);
    EXPECT_EQ(saved["status"], 0);

    const Json answer
        = checkout(tradeNo, "2").json(); // the method id as decimal text, as the client sends it
    // Type 1 comes with a link to the payment page.
    ASSERT_EQ(answer["type"], 1) << answer.dump();
    const std::string link = answer["data"];
    ASSERT_TRUE(link.starts_with(panel.origin() + "/pay/" + tradeNo + "?token=")) << link;
    // Checkout only hands out the link; the order waits until the page is posted.
    EXPECT_EQ(status(tradeNo), 0);

    // The link is a full address while panel.get takes a path, so the origin is cut off.
    const std::string path = link.substr(panel.origin().size());
    const auto page = panel.get(path);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<form method=\"post\">"), std::string::npos);
    // 6 is the length of "token=".
    const std::string token = path.substr(path.find("token=") + 6);
    // A wrong token must neither open the payment nor change the order, which the next line
    // checks.
    EXPECT_EQ(panel.postForm("/pay/" + tradeNo, {{"token", "forged"}}).status, 404);
    EXPECT_EQ(status(tradeNo), 0);
    EXPECT_EQ(panel.postForm("/pay/" + tradeNo, {{"token", token}}).status, 200);

    EXPECT_EQ(status(tradeNo), 3);
    const Json after = panel.get("/api/v1/user/getSubscribe", auth).json()["data"];
    // Three calendar months have at least 89 days, so a bound of 80 holds whatever the date of the
    // run.
    EXPECT_GT(after["expired_at"].get<std::int64_t>(), before["expired_at"].get<std::int64_t>() + 80 * 86400);
    EXPECT_EQ(after["balance"], 0);
    EXPECT_EQ(after["u"], before["u"]); // a renewal keeps the period's usage
    // A paid order cannot be paid or cancelled again.
    EXPECT_EQ(checkout(tradeNo, 2).status, panel.refused());
    EXPECT_EQ(panel.postKindBody("/api/v1/user/order/cancel", {{"trade_no", tradeNo}}, auth).status,
        panel.refused());
}

// One order goes through several checkouts here, which works because none of them pays it.
TEST_P(PanelStandinCommerce, CheckoutAnswersByPaymentMethod)
{
    const std::string tradeNo = saveOrder({{"period", "month_price"}, {"plan_id", 2}});
    EXPECT_EQ(order(tradeNo)["type"], 3); // another plan than the running one
    EXPECT_EQ(checkout(tradeNo, 4).status, panel.refused()); // disabled
    // Text is accepted only when it is a number: "2" works in the test above, "two" is a
    // validation error.
    EXPECT_EQ(checkout(tradeNo, "two").status, 422);
    if (!panel.xboard()) {
        EXPECT_EQ(checkout(tradeNo, 1, false).status, 403); // this kind checks where checkout comes from
    }
    const Json qr = checkout(tradeNo, 1).json();
    EXPECT_EQ(qr["type"], 0);
    EXPECT_TRUE(qr["data"].get<std::string>().starts_with(panel.origin() + "/pay/"));
    // The fixed fee is added to what the payment page asks for.
    const Json usdt = checkout(tradeNo, 3).json();
    EXPECT_EQ(usdt["type"], 1);
    // Read after the checkout, since the fee depends on the payment method chosen there.
    EXPECT_EQ(order(tradeNo)["handling_amount"], 100);
}

TEST_P(PanelStandinCommerce, AnOrderThatCostsNothingCompletesAtCheckout)
{
    const std::string tradeNo = saveOrder({{"period", "reset_price"}, {"plan_id", 1}});
    EXPECT_EQ(order(tradeNo)["total_amount"], 0); // the balance covers the reset
    const Json answer = checkout(tradeNo, 1).json();
    // Type -1 with true in place of a link: there is nothing to pay, and the order is complete at
    // once.
    EXPECT_EQ(answer["type"], -1);
    EXPECT_EQ(answer["data"], true);
    EXPECT_EQ(status(tradeNo), 3);
    const Json after = panel.get("/api/v1/user/getSubscribe", auth).json()["data"];
    // Buying a reset clears the usage, while the renewal above keeps it.
    EXPECT_EQ(after["u"], 0);
    EXPECT_EQ(after["d"], 0);
}

TEST_P(PanelStandinCommerce, CancellingReturnsTheBalanceAndOnlyOneOrderWaitsAtATime)
{
    const std::string tradeNo = saveOrder({{"period", "month_price"}, {"plan_id", 1}});
    const auto second
        = panel.postJson("/api/v1/user/order/save", {{"period", "year_price"}, {"plan_id", 1}}, auth);
    EXPECT_EQ(second.status, panel.refused());
    // The month costs 1500, more than the balance of 1200, so saving the order took all of it.
    EXPECT_EQ(panel.get("/api/v1/user/getSubscribe", auth).json()["data"]["balance"], 0);
    ASSERT_EQ(panel.postKindBody("/api/v1/user/order/cancel", {{"trade_no", tradeNo}}, auth).status, 200);
    EXPECT_EQ(status(tradeNo), 2);
    EXPECT_EQ(panel.get("/api/v1/user/getSubscribe", auth).json()["data"]["balance"], 1200);
    // Possible again because the cancelled order no longer waits.
    EXPECT_FALSE(saveOrder({{"period", "year_price"}, {"plan_id", 1}}).empty());
}

TEST_P(PanelStandinCommerce, OrdersAndCouponsRefuseWhatCannotBeSold)
{
    struct Row {
        const char *name;
        Json body;
        int status;
    };
    // No row may save an order. A waiting one would make the rows after it be refused for that
    // reason and not for their own.
    const std::vector<Row> orders = {
        {"hidden plan", {{"period", "month_price"}, {"plan_id", 4}}, 0},
        {"no such plan", {{"period", "month_price"}, {"plan_id", 99}}, 0},
        {"period without a price", {{"period", "two_year_price"}, {"plan_id", 1}}, 0},
        {"unknown period", {{"period", "decade_price"}, {"plan_id", 1}}, 0},
        {"plan id as text", {{"period", "month_price"}, {"plan_id", "1"}}, 422},
        {"expired coupon", {{"period", "month_price"}, {"plan_id", 1}, {"coupon_code", "EXPIRED"}}, 0},
        {"coupon for another plan", {{"period", "month_price"}, {"plan_id", 2}, {"coupon_code", "SAVE5"}}, 0},
    };
    // 0: a business refusal, whose status depends on the kind.
    for (const auto &row : orders)
        EXPECT_EQ(panel.postJson("/api/v1/user/order/save", row.body, auth).status,
            row.status == 0 ? panel.refused() : row.status)
            << row.name;

    // Sent in lower case, so coupon codes have to match whatever their case. The same coupon is
    // refused for plan 2 in the table above.
    const auto coupon
        = panel.postJson("/api/v1/user/coupon/check", {{"code", "save5"}, {"plan_id", 1}}, auth);
    ASSERT_EQ(coupon.status, 200);
    EXPECT_EQ(coupon.json()["data"]["type"], 1);
    EXPECT_EQ(coupon.json()["data"]["value"], 500);
    EXPECT_EQ(panel.postJson("/api/v1/user/coupon/check", {{"code", "NOPE"}, {"plan_id", 1}}, auth).status,
        panel.refused());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PanelStandinCommerce, ::testing::Values("v2board", "xboard"), kindName);

} // namespace

} // namespace vantrel::panel::test
