// Signing in, sessions, registration with e-mail codes, password changes and
// gift cards, for both panel kinds.
#include "PanelProcess.h"

#include <gtest/gtest.h>

namespace vantrel::panel::test {

namespace {

class PanelStandinAccount : public PanelOfKind {
protected:
    // Returns only the parsed body; a test that needs the status has to post the request itself.
    Json sendCode(const std::string &email, bool forReset)
    {
        // The JSON type has to follow the kind: for a reset xboard gets 1 and v2board gets true.
        // The other form is answered with 422.
        const Json flag = panel.xboard() ? Json(forReset ? 1 : 0) : Json(forReset);
        return panel
            .postJson("/api/v1/passport/comm/sendEmailVerify", {{"email", email}, {"isForgetPassword", flag}})
            .json();
    }
    // Call it after a code was sent for the same purpose. Both values go into the query unescaped,
    // so they must not hold characters such as '&'.
    std::string mailedCode(const std::string &email, const std::string &purpose)
    {
        // Without a code this would be null, and turning null into a string throws, which fails
        // the test at this point.
        return panel.get("/_standin/mail?email=" + email + "&purpose=" + purpose).json()["data"]["code"];
    }
};

TEST_P(PanelStandinAccount, LoginAnswersTheSessionAndItOpensTheAccount)
{
    // The address is in capitals on purpose: signing in has to ignore its letter case.
    const auto answer = panel.postJson("/api/v1/passport/auth/login",
        {{"email", "DEMO@vantrel.test"}, {"password", PanelProcess::kDemoPassword}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    const Json data = answer.json()["data"];
    // xboard sends the flag as a boolean.
    EXPECT_EQ(data["is_admin"], panel.xboard() ? Json(false) : Json(0));
    EXPECT_EQ(data["token"].get<std::string>().size(), 32u);
    const std::string auth = data["auth_data"];
    // Only xboard puts the scheme word into auth_data; v2board answers the bare value. The next
    // request sends it back exactly as received.
    EXPECT_EQ(auth.starts_with("Bearer "), panel.xboard());
    EXPECT_EQ(panel.get("/api/v1/user/info", auth).status, 200);
    // The scheme word is optional on the way back in.
    const std::string bare = auth.starts_with("Bearer ") ? auth.substr(7) : auth;
    // On v2board this adds a scheme word the answer did not have; on xboard it rebuilds the
    // original value.
    EXPECT_EQ(panel.get("/api/v1/user/info", "Bearer " + bare).status, 200);
    // Only a digest is stored, so nothing in the data folder replays as a session.
    for (const char *file : {"/panel.sqlite3", "/panel.sqlite3-wal"})
        EXPECT_EQ(readFile(panel.dataDir() + file).find(bare), std::string::npos) << file;
}

TEST_P(PanelStandinAccount, WrongPasswordsAreRefusedThenRateLimited)
{
    // A wrong password and an unknown address must get the same status and message, so the answer
    // does not tell which addresses have an account.
    for (const auto &[email, password] : std::vector<std::pair<std::string, std::string>> {
             {"demo@vantrel.test", "wrong-password"}, {"nobody@vantrel.test", "whatever-password"}}) {
        const auto answer
            = panel.postJson("/api/v1/passport/auth/login", {{"email", email}, {"password", password}});
        EXPECT_EQ(answer.status, panel.refused());
        EXPECT_EQ(answer.json()["message"], "邮箱或密码错误");
    }
    // With the wrong try above this makes five failures for the demo address, so the sixth try,
    // with the right password, is the one that must be held back.
    for (int i = 0; i < 4; ++i)
        panel.postJson(
            "/api/v1/passport/auth/login", {{"email", "demo@vantrel.test"}, {"password", "wrong-again"}});
    // Even the right password waits once the limit is reached...
    const auto limited = panel.postJson("/api/v1/passport/auth/login",
        {{"email", "demo@vantrel.test"}, {"password", PanelProcess::kDemoPassword}});
    EXPECT_EQ(limited.status, panel.tooMany());
    // ...until the window has passed.
    panel.advanceClock(61);
    // login() without arguments signs in the demo account, so this also shows that the failures
    // left no lasting lock.
    EXPECT_FALSE(panel.login().empty());
}

// The refused changes come first, while the demo password still holds. The accepted change then
// ends a session, and the clock ends the one opened after it.
TEST_P(PanelStandinAccount, SessionsExpireAndEndWithAPasswordChange)
{
    const std::string auth = panel.login();
    // A second session of the same account. The change is made through the first one, and this is
    // the one checked afterwards.
    const std::string other = panel.login();
    const auto wrongOld = panel.postForm("/api/v1/user/changePassword",
        {{"old_password", "not-it-at-all"}, {"new_password", "new-password-1"}}, auth);
    EXPECT_EQ(wrongOld.status, panel.refused());
    // The old password is right here, so the length of the new one is the only thing left to
    // refuse.
    const auto tooShort = panel.postForm("/api/v1/user/changePassword",
        {{"old_password", PanelProcess::kDemoPassword}, {"new_password", "short"}}, auth);
    EXPECT_EQ(tooShort.status, 422);
    const auto changed = panel.postForm("/api/v1/user/changePassword",
        {{"old_password", PanelProcess::kDemoPassword}, {"new_password", "new-password-1"}}, auth);
    ASSERT_EQ(changed.status, 200) << changed.body;
    EXPECT_EQ(panel.get("/api/v1/user/info", other).status, 403);
    const std::string fresh = panel.login("demo@vantrel.test", "new-password-1");
    // Shows that the session works before the clock moves, so the 403 below can only come from its
    // age.
    ASSERT_EQ(panel.get("/api/v1/user/info", fresh).status, 200);

    // 31 days are 2,678,400 seconds. The jump only has to pass the session lifetime; it does not
    // pin down its exact length.
    panel.advanceClock(31LL * 24 * 3600);
    const auto expired = panel.get("/api/v1/user/info", fresh);
    EXPECT_EQ(expired.status, 403);
    EXPECT_NE(expired.json()["message"].get<std::string>().find("登录已过期"), std::string::npos);
}

TEST_P(PanelStandinAccount, RegistrationNeedsTheMailedCodeAndHonoursInvitations)
{
    const std::string email = "new.user@vantrel.test";
    // This code belongs to the demo account, whose count of invited accounts is read again at the
    // end.
    const Json invite = panel.get("/api/v1/user/invite/fetch", panel.login()).json()["data"]["codes"][0];
    const Json base {{"email", email}, {"password", "a-good-password"}, {"invite_code", invite["code"]}};

    Json noCode = base;
    // Six characters like a mailed code, but none has been requested for this address yet.
    noCode["email_code"] = "000000";
    EXPECT_EQ(panel.postJson("/api/v1/passport/auth/register", noCode).status, panel.refused());

    EXPECT_EQ(sendCode(email, false)["data"], true);
    // A second request inside the minute is refused, and the code is never printed.
    EXPECT_EQ(panel
                  .postJson("/api/v1/passport/comm/sendEmailVerify",
                      {{"email", email}, {"isForgetPassword", panel.xboard() ? Json(0) : Json(false)}})
                  .status,
        panel.tooMany());
    const std::string code = mailedCode(email, "register");
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(panel.output().find(code), std::string::npos);

    // The mailed code is right and only the invitation is wrong. The refusal must not use the code
    // up, because the next registration sends the same one.
    Json badInvite = base;
    badInvite["email_code"] = code;
    badInvite["invite_code"] = "NOPE";
    EXPECT_EQ(panel.postJson("/api/v1/passport/auth/register", badInvite).status, panel.refused());

    Json good = base;
    good["email_code"] = code;
    const auto registered = panel.postJson("/api/v1/passport/auth/register", good);
    ASSERT_EQ(registered.status, 200) << registered.body;
    const std::string auth = registered.json()["data"]["auth_data"];
    const Json subscription = panel.get("/api/v1/user/getSubscribe", auth).json()["data"];
    // A new account starts without a plan, which is answered as null.
    EXPECT_TRUE(subscription["plan_id"].is_null());
    EXPECT_EQ(subscription["email"], email);
    // The seeded demo account has three invited accounts, and this registration makes the fourth.
    EXPECT_EQ(panel.get("/api/v1/user/invite/fetch", panel.login()).json()["data"]["stat"][0], 4);
    // The code is spent and the address is taken.
    EXPECT_EQ(panel.postJson("/api/v1/passport/auth/register", good).status, panel.refused());
}

TEST_P(PanelStandinAccount, PasswordResetWithTheMailedCode)
{
    EXPECT_EQ(sendCode("nobody@vantrel.test", true)["message"], "该邮箱不存在系统中");
    // Opened before the reset, to show below that a reset ends existing sessions too.
    const std::string auth = panel.login();
    ASSERT_EQ(sendCode("demo@vantrel.test", true)["data"], true);
    const std::string code = mailedCode("demo@vantrel.test", "reset");
    const Json reset {{"email", "demo@vantrel.test"}, {"password", "reset-password-1"}, {"email_code", code}};
    ASSERT_EQ(panel.postJson("/api/v1/passport/auth/forget", reset).status, 200);
    EXPECT_EQ(panel.get("/api/v1/user/info", auth).status, 403);
    EXPECT_FALSE(panel.login("demo@vantrel.test", "reset-password-1").empty());
    // The same body again: a code works for one reset only.
    EXPECT_EQ(panel.postJson("/api/v1/passport/auth/forget", reset).status, panel.refused());
}

TEST_P(PanelStandinAccount, TheResetFlagTakesTheKindsOwnType)
{
    // One kind sends the flag as 1 or 0, the other as a boolean; the other
    // form is refused so a client that mixes them up is caught. A reset code
    // for the demo account is sent; a registration code for it is refused.
    struct Row {
        // Held as Json so that one table can carry numbers, booleans and text.
        Json flag;
        int xboardStatus;
        int v2boardStatus;
    };
    // Take the value 0: xboard reads it as a registration and refuses the known address with 400,
    // while v2board rejects the number itself with 422. Text and numbers other than 0 and 1 are
    // 422 for both.
    for (const auto &row : std::vector<Row> {{Json(1), 200, 422}, {Json(0), 400, 422}, {Json(true), 422, 200},
             {Json(false), 422, 500}, {Json("1"), 422, 422}, {Json(2), 422, 422}}) {
        const auto answer = panel.postJson("/api/v1/passport/comm/sendEmailVerify",
            {{"email", "demo@vantrel.test"}, {"isForgetPassword", row.flag}});
        EXPECT_EQ(answer.status, panel.xboard() ? row.xboardStatus : row.v2boardStatus)
            << row.flag.dump() << ": " << answer.body;
        // Passes the minute between two codes, so a limit reached by one row cannot hide the
        // answer of the next.
        panel.advanceClock(61);
    }
}

TEST_P(PanelStandinAccount, GiftCardsCreditOnceUnderTheKindsPathAndKey)
{
    const std::string auth = panel.login();
    // Both the path and the name of the field differ between the kinds; the cards themselves are
    // the same.
    const std::string path = panel.xboard() ? "/api/v1/user/gift-card/redeem" : "/api/v1/user/redeemgiftcard";
    const std::string key = panel.xboard() ? "code" : "giftcard";
    const auto before = panel.get("/api/v1/user/getSubscribe", auth).json()["data"];
    const auto redeemed = panel.postJson(path, {{key, "GIFT-BALANCE-10"}}, auth).json();
    if (panel.xboard()) {
        EXPECT_EQ(redeemed["status"], "success");
        EXPECT_EQ(redeemed["data"]["value"], 1000);
    } else {
        EXPECT_EQ(redeemed["data"], true);
    }
    ASSERT_EQ(panel.postJson(path, {{key, "GIFT-DAYS-30"}}, auth).status, 200);
    const auto after = panel.get("/api/v1/user/getSubscribe", auth).json()["data"];
    EXPECT_EQ(after["balance"].get<int>(), before["balance"].get<int>() + 1000);
    // The 30 days, 2,592,000 seconds, are added to the old end of the plan and not to the present
    // moment.
    EXPECT_EQ(after["expired_at"].get<std::int64_t>(), before["expired_at"].get<std::int64_t>() + 30 * 86400);
    // The first card was redeemed a few lines above. A spent card and an unknown one get the same
    // refusal status.
    for (const std::string spent : {"GIFT-BALANCE-10", "GIFT-USED", "NO-SUCH-CARD"}) {
        const auto again = panel.postJson(path, {{key, spent}}, auth);
        EXPECT_EQ(again.status, panel.refused()) << spent;
    }
}

// TEST_P bodies run only through this line, once for each value; kindName supplies the suffix of
// the test names.
INSTANTIATE_TEST_SUITE_P(Kinds, PanelStandinAccount, ::testing::Values("v2board", "xboard"), kindName);

} // namespace

} // namespace vantrel::panel::test
