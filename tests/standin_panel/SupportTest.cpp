// Tickets, commission withdrawal and transfer, and invitation codes.
#include "PanelProcess.h"

#include <gtest/gtest.h>

namespace vantrel::panel::test {

namespace {

class PanelStandinSupport : public SignedInPanel {
protected:
    // The list is fetched anew on every call, newest first, so index 0 is the ticket just filed
    // and older ones move down by one.
    Json tickets() { return panel.get("/api/v1/user/ticket/fetch", auth).json()["data"]; }
};

TEST_P(PanelStandinSupport, TicketsAreOpenedAndAnsweredWhileOpen)
{
    const auto saved = panel.postKindBody("/api/v1/user/ticket/save",
        {{"subject", "Cannot connect"}, {"level", 2}, {"message", "Since today."}}, auth);
    ASSERT_EQ(saved.status, 200) << saved.body;
    const Json newest = tickets()[0];
    EXPECT_EQ(newest["subject"], "Cannot connect");
    EXPECT_EQ(newest["level"], 2);
    EXPECT_EQ(newest["status"], 0);

    // The ampersand and the tags would show a form encoding mistake or HTML escaping: the text
    // must come back exactly as it was sent.
    const auto reply = panel.postKindBody("/api/v1/user/ticket/reply",
        {{"id", newest["id"]}, {"message", "Still broken & <b>urgent</b>"}}, auth);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const Json detail = panel.get("/api/v1/user/ticket/fetch?id=" + newest["id"].dump(), auth).json()["data"];
    // The opening text counts as the first message, so the reply is at index 1.
    ASSERT_EQ(detail["message"].size(), 2u);
    EXPECT_EQ(detail["message"][1]["message"], "Still broken & <b>urgent</b>");
    EXPECT_EQ(detail["message"][1]["is_me"], true);

    // Index 2 allows for the ticket opened above, which pushed the existing ones down. Status 1 is
    // asserted first, so that the refusal is known to concern a closed ticket.
    const Json closed = tickets()[2];
    ASSERT_EQ(closed["status"], 1);
    EXPECT_EQ(
        panel.postKindBody("/api/v1/user/ticket/reply", {{"id", closed["id"]}, {"message", "one more"}}, auth)
            .status,
        panel.refused());
    struct Row {
        const char *name;
        Json body;
    };
    // Each row breaks one rule, level 3 being just past the accepted 2. Invalid fields give 422
    // for both kinds, while a refused action gives the status that refused() returns.
    for (const auto &row :
        std::vector<Row> {{"level out of range", {{"subject", "s"}, {"level", 3}, {"message", "m"}}},
            {"no subject", {{"level", 1}, {"message", "m"}}},
            {"no message", {{"subject", "s"}, {"level", 1}}}})
        EXPECT_EQ(panel.postKindBody("/api/v1/user/ticket/save", row.body, auth).status, 422) << row.name;
}

TEST_P(PanelStandinSupport, WithdrawalsFileATicketAndTransfersMoveCommission)
{
    // The two kinds take withdrawals at different paths, with the same fields.
    const std::string withdraw
        = panel.xboard() ? "/api/v1/user/invite/withdraw" : "/api/v1/user/ticket/withdraw";
    EXPECT_EQ(
        panel.postKindBody(withdraw, {{"withdraw_method", "Pigeon"}, {"withdraw_account", "x"}}, auth).status,
        panel.refused());
    ASSERT_EQ(panel.postKindBody(withdraw, {{"withdraw_method", "USDT"}, {"withdraw_account", "TXabc"}}, auth)
                  .status,
        200);
    // A withdrawal shows up as a ticket whose subject contains the Chinese word for it.
    const Json filed = tickets()[0];
    EXPECT_NE(filed["subject"].get<std::string>().find("提现"), std::string::npos);

    struct Row {
        Json amount;
        int status;
    };
    // The order matters, as the rows act on one account and the last one moves money. The string
    // "100" is invalid although it reads as a number, and 999999 is well formed but more than the
    // commission held.
    for (const auto &row : std::vector<Row> {
             {Json(0), 422}, {Json("100"), 422}, {Json(999999), panel.refused()}, {Json(220), 200}})
        EXPECT_EQ(panel.postJson("/api/v1/user/transfer", {{"transfer_amount", row.amount}}, auth).status,
            row.status)
            << row.amount.dump();
    // With 220 as the single accepted transfer, the commission went from 2220 to 2000 and the
    // balance from 1200 to 1420.
    const Json subscription = panel.get("/api/v1/user/getSubscribe", auth).json()["data"];
    EXPECT_EQ(subscription["commission_balance"], 2000);
    EXPECT_EQ(subscription["balance"], 1420);

    // Below the minimum nothing more can be withdrawn.
    ASSERT_EQ(panel.postJson("/api/v1/user/transfer", {{"transfer_amount", 1950}}, auth).status, 200);
    // Moving 1950 leaves 50 of the 2000, so the same request that succeeded earlier is now
    // refused.
    EXPECT_EQ(panel.postKindBody(withdraw, {{"withdraw_method", "USDT"}, {"withdraw_account", "TXabc"}}, auth)
                  .status,
        panel.refused());
}

TEST_P(PanelStandinSupport, InvitationCodesAreCreatedUpToALimit)
{
    // Three codes can still be added and the fourth is refused. The list then holds five, so the
    // account started with two.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(panel.get("/api/v1/user/invite/save", auth).status, 200);
    const auto limit = panel.get("/api/v1/user/invite/save", auth);
    EXPECT_EQ(limit.status, panel.refused());
    EXPECT_TRUE(limit.json()["message"].is_string());
    const Json codes = panel.get("/api/v1/user/invite/fetch", auth).json()["data"]["codes"];
    ASSERT_EQ(codes.size(), 5u);
    EXPECT_NE(codes[0]["code"], codes[1]["code"]);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PanelStandinSupport, ::testing::Values("v2board", "xboard"), kindName);

} // namespace

} // namespace vantrel::panel::test
