// Every route of the panel API for both panel kinds: what a signed-in client
// reads back, which body encoding each route insists on, and the refusals.
#include "PanelProcess.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::panel::test {

namespace {

// Checks the API as a signed-in client sees it, for "v2board" and "xboard": the data of the read
// routes, the differences in shape between the kinds, and the answers to bad sessions, wrong body
// encodings and wrong paths. Much of it is tables of rows run through one loop, so covering
// another route often means adding a row. The fixture supplies the panel and, in auth, the value
// sent as the Authorization header. The expected counts and amounts mirror the panel's seeded
// data, so a change to the seed has to be followed here.
class PanelStandinApi : public SignedInPanel { };

bool isObject(const Json &value)
{
    return value.is_object();
}

// One row of the read table: a label for failure messages, the path to get, and the checks for its
// answer.
struct ReadCase {
    const char *name;
    std::string target;
    // Receives the "data" part of the body, after the loop has made sure that it exists. An ASSERT
    // inside returns from this function only, so the loop goes on to the next row. The value is
    // const, and a const Json must not be indexed with a key it lacks; test with contains() where
    // a key may be absent.
    std::function<void(const Json &data)> check;
};

TEST_P(PanelStandinApi, ReadRoutesAnswerTheShapesTheClientReads)
{
    const std::vector<ReadCase> cases = {
        {"user info", "/api/v1/user/info",
            [](const Json &d) {
                EXPECT_EQ(d["email"], "demo@vantrel.test");
                EXPECT_TRUE(d["balance"].is_number_integer());
            }},
        {"subscription", "/api/v1/user/getSubscribe",
            [](const Json &d) {
                EXPECT_EQ(d["plan_id"], 1);
                EXPECT_EQ(d["plan"]["name"], "Basic");
                EXPECT_TRUE(d["subscribe_url"].get<std::string>().find("/api/v1/client/subscribe?token=")
                    != std::string::npos);
                EXPECT_GE(d["reset_day"].get<int>(), 1);
                // Only the presence of these keys is checked, because their values are not fixed
                // here.
                for (const char *key :
                    {"token", "expired_at", "u", "d", "transfer_enable", "uuid", "commission_balance"})
                    EXPECT_TRUE(d.contains(key)) << key;
            }},
        {"notices", "/api/v1/user/notice/fetch",
            [](const Json &d) {
                ASSERT_TRUE(d.is_array());
                // Becomes true once a single notice is both shown and tagged for a popup; the
                // other notices need not be.
                bool popup = false;
                for (const auto &notice : d) {
                    EXPECT_TRUE(notice["id"].is_number_integer());
                    EXPECT_TRUE(notice["tags"].is_array());
                    // Dumping the tags to text finds the word in whichever element holds it.
                    // dump() keeps non-ASCII characters as they are, so the literal matches.
                    // "show" has to be the number 1 for both kinds, since a JSON true does not
                    // equal 1.
                    popup = popup
                        || (notice["show"] == 1 && notice["tags"].dump().find("弹窗") != std::string::npos);
                }
                EXPECT_TRUE(popup);
            }},
        {"commission settings", "/api/v1/user/comm/config",
            [](const Json &d) {
                EXPECT_TRUE(d["withdraw_methods"].is_array());
                EXPECT_EQ(d["currency_symbol"], "¥");
                EXPECT_EQ(d["withdraw_close"], 0);
            }},
        {"invitations", "/api/v1/user/invite/fetch",
            [](const Json &d) {
                EXPECT_EQ(d["codes"].size(), 2u);
                // Fatal, because the lines below index into the array.
                ASSERT_EQ(d["stat"].size(), 5u);
                EXPECT_EQ(d["stat"][0], 3); // invited accounts
                EXPECT_EQ(d["stat"][3], 10); // rate in percent
            }},
        {"traffic", "/api/v1/user/stat/getTrafficLog",
            [](const Json &d) {
                ASSERT_EQ(d.size(), 30u);
                EXPECT_TRUE(d[0]["record_at"].is_number_integer());
                EXPECT_TRUE(d[0]["server_rate"].is_number());
            }},
        {"plans", "/api/v1/user/plan/fetch",
            [](const Json &d) {
                ASSERT_EQ(d.size(), 3u); // the hidden plan is not offered
                // Holds for both kinds, since 1500 and 1500.0 compare as equal numbers.
                // AnswersInTheShapesOfTheKind tells them apart by their text.
                EXPECT_EQ(d[0]["month_price"], 1500);
                // A plan that has no monthly price answers null, not 0.
                EXPECT_TRUE(d[2]["month_price"].is_null());
            }},
        {"orders", "/api/v1/user/order/fetch",
            [](const Json &d) {
                ASSERT_EQ(d.size(), 3u);
                EXPECT_TRUE(d[0]["plan"].is_object());
                EXPECT_TRUE(d[0]["trade_no"].is_string());
            }},
        {"payment methods", "/api/v1/user/order/getPaymentMethod",
            [](const Json &d) {
                ASSERT_EQ(d.size(), 3u); // the disabled one is left out
                for (const char *key :
                    {"id", "name", "payment", "icon", "handling_fee_fixed", "handling_fee_percent"})
                    EXPECT_TRUE(d[0].contains(key)) << key;
            }},
        {"tickets", "/api/v1/user/ticket/fetch",
            [](const Json &d) {
                ASSERT_EQ(d.size(), 2u);
                // The list leaves the messages out; they come when a single ticket is fetched by
                // its id.
                EXPECT_FALSE(d[0].contains("message"));
            }},
    };
    for (const auto &row : cases) {
        // Adds the row's label to failures, including those raised inside check.
        SCOPED_TRACE(row.name);
        const auto answer = panel.get(row.target, auth);
        // Fatal for the whole test, unlike an ASSERT inside check: the rows after a failing one
        // are not run.
        ASSERT_EQ(answer.status, 200) << answer.body;
        const Json body = answer.json();
        ASSERT_TRUE(body.contains("data"));
        row.check(body["data"]);
        // The "status" member is part of xboard's answers only.
        if (panel.xboard()) {
            EXPECT_EQ(body["status"], "success");
        }
    }
}

// Where the two kinds part ways in what they answer, each as its real panels do.
TEST_P(PanelStandinApi, AnswersInTheShapesOfTheKind)
{
    const bool x = panel.xboard();
    const Json plans = panel.get("/api/v1/user/plan/fetch", auth).json()["data"];
    ASSERT_EQ(plans.size(), 3u);
    // A reference into plans, which therefore has to outlive it. The size check above makes the
    // index valid.
    const Json &pro = plans[1];
    if (x) {
        // Real-number cents with the binary fraction they were kept with, boolean flags, and
        // the text "Sold out" for a plan with none left.
        EXPECT_TRUE(pro["month_price"].is_number_float());
        // Compared as text, because a numeric comparison would not show whether an integer or a
        // real number was sent. The library prints enough digits to restore the same double, so
        // even the last bit has to match.
        EXPECT_EQ(pro["month_price"].dump(), "1990.0000000000002");
        EXPECT_EQ(pro["quarter_price"].dump(), "5669.999999999999");
        EXPECT_EQ(plans[0]["month_price"].dump(), "1500.0");
        EXPECT_EQ(pro["show"], true);
        EXPECT_EQ(pro["sell"], true);
        EXPECT_EQ(pro["renew"], true);
        EXPECT_EQ(plans[2]["capacity_limit"], "Sold out");
    } else {
        // v2board sends whole numbers, without a decimal point or a rounding remainder.
        EXPECT_EQ(pro["month_price"].dump(), "1990");
        EXPECT_EQ(pro["quarter_price"].dump(), "5670");
        EXPECT_EQ(pro["show"], 1);
        EXPECT_EQ(plans[2]["capacity_limit"], 0);
    }

    // getSubscribe: the raw plan row on xboard, prices in one object.
    const Json plan = panel.get("/api/v1/user/getSubscribe", auth).json()["data"]["plan"];
    EXPECT_EQ(plan["name"], "Basic");
    // Exactly one of the two forms may be present: month_price directly in the plan on v2board, or
    // a prices object on xboard, where the key is "monthly".
    EXPECT_EQ(plan.contains("month_price"), !x);
    EXPECT_EQ(plan.contains("prices"), x);
    if (x) {
        EXPECT_EQ(plan["prices"]["monthly"], 1500.0);
    }

    // Invitation codes: no id and a boolean status on xboard.
    const Json code = panel.get("/api/v1/user/invite/fetch", auth).json()["data"]["codes"][0];
    EXPECT_EQ(code.contains("id"), !x);
    EXPECT_EQ(code["status"], x ? Json(false) : Json(0));

    // reply_status: whether staff answered last, told the other way round by each kind. The seeded
    // tickets were answered; a new one and a user's reply are not.
    const auto replyStatus = [&](const Json &id) {
        // The id is a JSON number, so dump() gives its plain digits for the query.
        return panel.get("/api/v1/user/ticket/fetch?id=" + id.dump(), auth).json()["data"]["reply_status"];
    };
    const int answered = x ? 1 : 0;
    const int waiting = x ? 0 : 1;
    const Json seeded = panel.get("/api/v1/user/ticket/fetch", auth).json()["data"][0];
    EXPECT_EQ(seeded["reply_status"], answered);
    // The list and the single ticket have to agree on the value.
    EXPECT_EQ(replyStatus(seeded["id"]), answered);
    // Ticket routes take a form on v2board and JSON on xboard, so postKindBody is used here and
    // not postJson.
    ASSERT_EQ(panel
                  .postKindBody(
                      "/api/v1/user/ticket/reply", {{"id", seeded["id"]}, {"message", "still slow"}}, auth)
                  .status,
        200);
    EXPECT_EQ(replyStatus(seeded["id"]), waiting);
    ASSERT_EQ(panel
                  .postKindBody(
                      "/api/v1/user/ticket/save", {{"subject", "s"}, {"level", 1}, {"message", "m"}}, auth)
                  .status,
        200);
    EXPECT_EQ(panel.get("/api/v1/user/ticket/fetch", auth).json()["data"][0]["reply_status"], waiting);

    // Refusals: a business refusal and a 422, in each kind's own body.
    const auto refused
        = panel.postJson("/api/v1/user/coupon/check", {{"code", "NOPE"}, {"plan_id", 1}}, auth);
    // The request is well formed and only the coupon is unknown, which makes this a business
    // refusal: 400 on xboard, 500 on v2board.
    EXPECT_EQ(refused.status, x ? 400 : 500);
    const Json refusal = refused.json();
    EXPECT_EQ(refusal["message"], "优惠券无效");
    EXPECT_EQ(refusal.contains("status"), x);
    if (x) {
        EXPECT_EQ(refusal["status"], "fail");
        // Both members are present and null, not left out.
        EXPECT_TRUE(refusal["data"].is_null());
        EXPECT_TRUE(refusal["error"].is_null());
    }
    // Leaving the code out fails validation before any coupon is looked up, and that is 422 for
    // both kinds.
    const auto invalid = panel.postJson("/api/v1/user/coupon/check", {{"plan_id", 1}}, auth);
    ASSERT_EQ(invalid.status, 422);
    const Json validation = invalid.json();
    // xboard puts the field's own text straight into "message". v2board keeps a general sentence
    // there and lists the texts by field under "errors".
    if (x) {
        EXPECT_EQ(validation["message"], "参数 code 不能为空");
        EXPECT_FALSE(validation.contains("errors"));
    } else {
        EXPECT_EQ(validation["message"], "The given data was invalid.");
        EXPECT_EQ(validation["errors"]["code"][0], "参数 code 不能为空");
    }
}

TEST_P(PanelStandinApi, DetailRoutesReadTheirQueryAndRefuseWhatIsNotThere)
{
    const Json orders = panel.get("/api/v1/user/order/fetch", auth).json()["data"];
    const std::string tradeNo = orders[0]["trade_no"];
    const auto order = panel.get("/api/v1/user/order/detail?trade_no=" + tradeNo, auth).json()["data"];
    EXPECT_EQ(order["trade_no"], tradeNo);
    EXPECT_TRUE(isObject(order["plan"]));
    // This route answers the bare status number, which must be the one the order list shows.
    EXPECT_EQ(
        panel.get("/api/v1/user/order/check?trade_no=" + tradeNo, auth).json()["data"], orders[0]["status"]);

    const Json tickets = panel.get("/api/v1/user/ticket/fetch", auth).json()["data"];
    const auto ticket
        = panel.get("/api/v1/user/ticket/fetch?id=" + tickets[1].at("id").dump(), auth).json()["data"];
    // The seeded ticket has a message from the user followed by one from the other side, and is_me
    // tells them apart.
    ASSERT_EQ(ticket["message"].size(), 2u);
    EXPECT_EQ(ticket["message"][0]["is_me"], true);
    EXPECT_EQ(ticket["message"][1]["is_me"], false);

    // An unknown order or ticket is a business refusal with a message, not a 404, which is kept
    // for unknown paths.
    for (const std::string target : {"/api/v1/user/order/detail?trade_no=nope",
             "/api/v1/user/ticket/fetch?id=999", "/api/v1/user/order/check?trade_no=nope"}) {
        const auto missing = panel.get(target, auth);
        EXPECT_EQ(missing.status, panel.refused()) << target;
        EXPECT_TRUE(missing.json()["message"].is_string()) << target;
    }
}

TEST_P(PanelStandinApi, SignedInRoutesRefuseMissingAndUnknownCredentials)
{
    // The bodies sent below lack the fields these routes need, and changePassword expects a form
    // but gets JSON. A 403 on each row therefore also shows that the session is checked before the
    // body.
    const std::vector<std::pair<std::string, std::string>> routes = {{"GET", "/api/v1/user/info"},
        {"GET", "/api/v1/user/getSubscribe"}, {"POST", "/api/v1/user/changePassword"},
        {"GET", "/api/v1/user/notice/fetch"}, {"GET", "/api/v1/user/invite/save"},
        {"POST", "/api/v1/user/transfer"}, {"GET", "/api/v1/user/order/fetch"},
        {"POST", "/api/v1/user/order/save"}, {"POST", "/api/v1/user/order/checkout"},
        {"POST", "/api/v1/user/ticket/reply"}, {"GET", "/api/v1/user/stat/getTrafficLog"}};
    for (const auto &[method, target] : routes) {
        // No header at all, an unknown value alone, and the same value behind the scheme word.
        for (const std::string credential : {"", "not-a-session", "Bearer not-a-session"}) {
            HttpCall call {method, target, {{"Content-Type", "application/json"}}, "{}"};
            // For the empty case the header is left out, not sent with an empty value.
            if (!credential.empty())
                call.headers["Authorization"] = credential;
            const auto answer = httpRequest(panel.port(), call);
            EXPECT_EQ(answer.status, 403) << method << " " << target << " with '" << credential << "'";
            // The client tells an expired session by these words.
            EXPECT_NE(answer.json()["message"].get<std::string>().find("未登录"), std::string::npos);
        }
    }
}

TEST_P(PanelStandinApi, EachRouteInsistsOnItsBodyEncoding)
{
    const bool x = panel.xboard();
    struct EncodingCase {
        std::string target;
        // Set to !x where the kinds differ: those routes take a form on v2board and JSON on
        // xboard.
        bool wantsForm;
    };
    // Changing the password wants a form on both kinds. Withdrawing, cancelling an order and
    // writing tickets depend on the kind, and the remaining rows want JSON on both.
    const std::vector<EncodingCase> cases = {{"/api/v1/passport/auth/login", false},
        {"/api/v1/passport/auth/register", false}, {"/api/v1/passport/comm/sendEmailVerify", false},
        {"/api/v1/passport/auth/forget", false}, {"/api/v1/user/changePassword", true},
        {x ? "/api/v1/user/gift-card/redeem" : "/api/v1/user/redeemgiftcard", false},
        {x ? "/api/v1/user/invite/withdraw" : "/api/v1/user/ticket/withdraw", !x},
        {"/api/v1/user/transfer", false}, {"/api/v1/user/order/save", false},
        {"/api/v1/user/order/checkout", false}, {"/api/v1/user/order/cancel", !x},
        {"/api/v1/user/coupon/check", false}, {"/api/v1/user/ticket/save", !x},
        {"/api/v1/user/ticket/reply", !x}};
    for (const auto &row : cases) {
        // Each row is sent in the encoding it does not accept: login, which wants JSON, is sent as
        // a form.
        const std::string wrongType
            = row.wantsForm ? "application/json" : "application/x-www-form-urlencoded";
        // The session and the Origin header are valid, so no 403 can come before the encoding
        // check. The body fits the declared type, which leaves the type itself as the reason for
        // refusal.
        HttpCall call {"POST", row.target,
            {{"Content-Type", wrongType}, {"Authorization", auth}, {"Origin", panel.origin()}},
            row.wantsForm ? "{}" : "a=1"};
        const auto answer = httpRequest(panel.port(), call);
        EXPECT_EQ(answer.status, 415) << row.target << ": " << answer.body;
    }
}

TEST_P(PanelStandinApi, KindVariantsLiveOnlyOnTheirOwnPaths)
{
    const bool x = panel.xboard();
    // Both field names are sent, so a missing field cannot be the reason for the answer; only the
    // path is wrong for this kind.
    const auto giftOther = panel.postJson(x ? "/api/v1/user/redeemgiftcard" : "/api/v1/user/gift-card/redeem",
        {{"code", "GIFT-BALANCE-10"}, {"giftcard", "GIFT-BALANCE-10"}}, auth);
    EXPECT_EQ(giftOther.status, 404);
    const auto withdrawOther
        = panel.postKindBody(x ? "/api/v1/user/ticket/withdraw" : "/api/v1/user/invite/withdraw",
            {{"withdraw_method", "USDT"}, {"withdraw_account", "T123"}}, auth);
    EXPECT_EQ(withdrawOther.status, 404);
    // The path exists but takes POST, hence 405. The unknown path below is 404, and is asked for
    // with a session so that a 403 cannot take its place.
    EXPECT_EQ(panel.get("/api/v1/passport/auth/login").status, 405);
    EXPECT_EQ(panel.get("/api/v1/no/such/route", auth).status, 404);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PanelStandinApi, ::testing::Values("v2board", "xboard"), kindName);

} // namespace

} // namespace vantrel::panel::test
