/*
 * Runs PanelApi against servers on the loopback interface and checks both what it sends and how it
 * reads the answers. The StandinApi tests hold whole conversations with a panel process of each
 * kind, where later steps build on the account, orders and tickets left by earlier ones, so their
 * order matters. The PanelApiWire and PanelApiAnswers tests mostly use a RecordingServer, which
 * keeps the exact request bytes and gives back canned replies. Calls are coroutines: runTask
 * drives one to its end on the event loop, and outcomeOf turns the result into a string, so that
 * success and refusal can be compared in one line. Each test starts its own server, so no panel
 * state passes from one to the next.
 */
#include "panel/api/PanelApi.h"
#include "panel/api/PanelTestServers.h"
#include "panel/api/RunTask.h"
#include "panel/records/PanelErrors.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace vantrel::panel {
namespace {

using test::RecordedRequest;
using test::RecordingServer;
using test::runTask;
using test::StandinPanel;

// An ApiException as what the screens see, or "ok".
template <typename T> QString outcomeOf(QCoro::Task<T> task)
{
    // Only an ApiException becomes text. Any other exception passes through to GoogleTest and
    // fails the test, so checks for another type call runTask directly.
    try {
        runTask(std::move(task));
        return u"ok"_s;
    } catch (const ApiException &error) {
        // An error without an HTTP status is written with 0: a 403 with the message "no" gives
        // "403 no", while a request that got no answer starts with "0 ".
        return QString::number(error.statusCode().value_or(0)) + u' ' + error.message();
    }
}

// The parameter is the name of the panel kind. The same string goes to the panel process and,
// through kind(), to the client, so the two agree.
class StandinApi : public ::testing::TestWithParam<std::string> {
protected:
    // Any name but "xboard" counts as v2board, so a further name in the suite's values would need
    // its own branch here.
    PanelType kind() const { return GetParam() == "xboard" ? PanelType::xboard : PanelType::v2board; }
    // How the kind answers a business refusal: 500 on v2board, 400 on xboard.
    QString refusal(const QString &message = {}) const
    {
        // Without a message this is just the prefix with its trailing blank, "400 " or "500 ",
        // meant for startsWith where the wording is left open. With a message it is the complete
        // outcome and can be compared for equality.
        return (kind() == PanelType::xboard ? u"400 "_s : u"500 "_s) + message;
    }
};

// Every call the panel refuses for a wrong verb, path, encoding or flag type
// (404, 405, 415, 422) would show here as a failure; business refusals
// still prove the panel understood the request.
TEST_P(StandinApi, EveryEndpointIsUnderstoodByThePanelKind)
{
    StandinPanel panel(QString::fromStdString(GetParam()));
    // The port stays 0 when the process never reported one. Stopping here gives one clear failure
    // instead of one for every call below.
    ASSERT_NE(panel.port(), 0);
    PanelApi api(async::systemClock(), panel.apiUrl(), kind(), u"vantrel-test"_s);

    runTask(api.getCommConfig());
    const LoginResult login = runTask(api.login(StandinPanel::demoEmail(), StandinPanel::demoPassword()));
    // login hands the authorization back but does not keep it in the client. That is why
    // getSubscribe on the next line is still refused with 403, until setAuthData is called.
    ASSERT_FALSE(login.authData.isEmpty());
    EXPECT_EQ(outcomeOf(api.getSubscribe()), u"403 未登录或登陆已过期");
    api.setAuthData(login.authData);

    EXPECT_TRUE(runTask(api.getSubscribe()).token.has_value());
    EXPECT_TRUE(runTask(api.getUserInfo()).contains("email"));
    EXPECT_FALSE(runTask(api.getNotice()).isEmpty());
    EXPECT_EQ(outcomeOf(api.getUserCommConfig()), u"ok");
    EXPECT_FALSE(runTask(api.fetchInviteCodes()).codes.isEmpty());
    EXPECT_EQ(outcomeOf(api.generateInviteCode()), u"ok");
    EXPECT_FALSE(runTask(api.getTrafficLogs()).isEmpty());
    // The first plan's id feeds the coupon check and the order further down, so an empty list has
    // to end the test before first() is used.
    const auto plans = runTask(api.fetchPlans());
    ASSERT_FALSE(plans.isEmpty());
    EXPECT_FALSE(runTask(api.fetchOrders()).isEmpty());
    const auto methods = runTask(api.getPaymentMethods());
    ASSERT_FALSE(methods.isEmpty());
    EXPECT_TRUE(runTask(api.verifyCoupon(u"WELCOME10"_s, plans.first().id)).contains("code"));
    EXPECT_EQ(outcomeOf(api.redeemGiftCard(u"GIFT-DAYS-30"_s)), u"ok");
    // Redeeming a spent card is a business refusal, so only the kind's status prefix is checked
    // and the panel's wording is left open.
    const QString spent = outcomeOf(api.redeemGiftCard(u"GIFT-USED"_s));
    EXPECT_TRUE(spent.startsWith(refusal())) << spent.toStdString();

    // The arguments are coupon, period and plan id. The returned trade number ties the following
    // calls to this one order: status 0 while it is open, 2 once it has been cancelled.
    const QString tradeNo = runTask(api.saveOrder(u"WELCOME10"_s, u"month_price"_s, plans.first().id));
    EXPECT_EQ(runTask(api.getOrderDetail(tradeNo)).tradeNo, tradeNo);
    EXPECT_EQ(runTask(api.checkOrderStatus(tradeNo)), 0);
    // A v2board panel refuses a checkout whose Origin is not its own.
    EXPECT_TRUE(runTask(api.checkoutOrder(QString::number(methods.first().id), tradeNo)).contains("type"));
    EXPECT_EQ(outcomeOf(api.cancelOrder(tradeNo)), u"ok");
    EXPECT_EQ(runTask(api.checkOrderStatus(tradeNo)), 2);

    // The subject and text carry plus, ampersand, equals and percent signs, which have a meaning
    // of their own in a form body. The v2board kind sends tickets in that form, so they must be
    // escaped there.
    EXPECT_EQ(outcomeOf(api.saveTicket(1, u"Nothing loads + & = %"_s, u"Help"_s)), u"ok");
    const auto tickets = runTask(api.fetchTickets());
    ASSERT_FALSE(tickets.isEmpty());
    EXPECT_EQ(outcomeOf(api.replyTicket(tickets.first().id, u"Still broken"_s)), u"ok");
    EXPECT_EQ(runTask(api.getTicketDetail(tickets.first().id)).id, tickets.first().id);
    // An unknown ticket may show up in two ways: as an error without an HTTP status, which reads
    // "0 " and the message, or as the kind's ordinary business refusal. Both are accepted.
    const QString missing = outcomeOf(api.getTicketDetail(999999));
    EXPECT_TRUE(missing == u"0 工单不存在" || missing.startsWith(refusal())) << missing.toStdString();

    // The withdrawal lives at the other path on xboard: the 404 of the first
    // one is followed, and the panel's business answer comes back.
    const QString withdrawal = outcomeOf(api.withdraw(u"me@example.test"_s, u"USDT"_s));
    // Success and a business refusal both prove that the path and encoding were understood. An
    // unfollowed 404 would read "404 ..." and match neither.
    EXPECT_TRUE(withdrawal == u"ok" || withdrawal.startsWith(refusal())) << withdrawal.toStdString();
    const QString transfer = outcomeOf(api.transfer(100));
    EXPECT_TRUE(transfer == u"ok" || transfer.startsWith(refusal())) << transfer.toStdString();
    EXPECT_EQ(outcomeOf(api.sendEmailVerify(StandinPanel::demoEmail(), true)), u"ok");
    // The new password comes first and the old one second. This step stands at the end because it
    // ends the session that the calls above depend on.
    EXPECT_EQ(outcomeOf(api.changePassword(u"new-password-1"_s, StandinPanel::demoPassword())), u"ok");
    // The change ended every session of the account.
    EXPECT_TRUE(outcomeOf(api.getSubscribe()).startsWith(u"403 "));
}

// The code comes from the panel's outbox, so a swapped argument or a wrong member name fails here
// as a refused code rather than passing unnoticed.
TEST_P(StandinApi, ResetWithTheMailedCodeReplacesThePassword)
{
    StandinPanel panel(QString::fromStdString(GetParam()));
    ASSERT_NE(panel.port(), 0);
    PanelApi api(async::systemClock(), panel.apiUrl(), kind(), u"vantrel-test"_s);
    const QString email = StandinPanel::demoEmail();
    const QString newPassword = u"reset-password-1"_s;

    // No code has been mailed yet, so any code must be refused, with the same message as a wrong
    // one.
    EXPECT_EQ(outcomeOf(api.resetPassword(email, u"000000"_s, newPassword)), refusal(u"邮箱验证码有误"_s));
    // The flag true asks for a password reset code, which the outbox files under the purpose
    // "reset" read on the next line.
    ASSERT_EQ(outcomeOf(api.sendEmailVerify(email, true)), u"ok");
    const QString code = panel.mailedCode(email, u"reset"_s);
    // mailedCode returns an empty string when nothing was mailed, so the length check catches a
    // missing mail as well as a malformed code.
    ASSERT_EQ(code.size(), 6);
    // A wrong code leaves the mailed one usable and the password as it was.
    const QString wrong = code == u"111111" ? u"222222"_s : u"111111"_s;
    // The wrong code is picked to differ from the mailed one: 111111 normally, or 222222 if the
    // panel happened to mail 111111. The refusal is therefore certain to be about the code.
    EXPECT_EQ(outcomeOf(api.resetPassword(email, wrong, newPassword)), refusal(u"邮箱验证码有误"_s));
    EXPECT_EQ(outcomeOf(api.login(email, StandinPanel::demoPassword())), u"ok");

    EXPECT_EQ(outcomeOf(api.resetPassword(email, code, newPassword)), u"ok");
    // Both directions are checked: the old password must stop working and the new one must log in.
    // A reset that only added a password would fail here.
    EXPECT_EQ(outcomeOf(api.login(email, StandinPanel::demoPassword())), refusal(u"邮箱或密码错误"_s));
    EXPECT_FALSE(runTask(api.login(email, newPassword)).authData.isEmpty());
    // The code is spent.
    EXPECT_EQ(outcomeOf(api.resetPassword(email, code, u"reset-password-2"_s)), refusal(u"邮箱验证码有误"_s));
}

// What each kind sends differently is read the same: prices in whole cents (rounded, never
// truncated), a sold-out plan as none left, and whether support answered a ticket.
TEST_P(StandinApi, PanelShapesOfTheKindReadTheSame)
{
    StandinPanel panel(QString::fromStdString(GetParam()));
    ASSERT_NE(panel.port(), 0);
    PanelApi api(async::systemClock(), panel.apiUrl(), kind(), u"vantrel-test"_s);
    const LoginResult login = runTask(api.login(StandinPanel::demoEmail(), StandinPanel::demoPassword()));
    EXPECT_FALSE(login.isAdmin);
    // Only xboard's authorization already begins with "Bearer ". The client stores the string as
    // login returned it, so the difference between the kinds stays visible here.
    EXPECT_EQ(login.authData.startsWith(u"Bearer "_s), kind() == PanelType::xboard);
    api.setAuthData(login.authData);

    const auto plans = runTask(api.fetchPlans());
    ASSERT_EQ(plans.size(), 3);
    // Prices are in cents. Were 19.90 multiplied by 100 in double arithmetic, the result would be
    // 1989.9999999999998: truncating gives 1989, rounding gives the 1990 expected for the second
    // plan.
    EXPECT_EQ(plans[0].monthPrice, 1500);
    EXPECT_EQ(plans[1].monthPrice, 1990);
    EXPECT_EQ(plans[1].quarterPrice, 5670);
    EXPECT_EQ(plans[1].show, 1);
    EXPECT_EQ(plans[1].renew, 1);
    // Zero means sold out and differs from an empty optional, which stands for no limit. An empty
    // value would compare unequal to 0 and fail here.
    EXPECT_EQ(plans[2].capacityLimit, 0);
    EXPECT_EQ(runTask(api.getSubscribe()).planName(), u"Basic"_s);
    const InviteData invites = runTask(api.fetchInviteCodes());
    ASSERT_FALSE(invites.codes.isEmpty());
    EXPECT_FALSE(invites.codes.first().code.isEmpty());

    // Seeded tickets were answered; a user's reply and a new ticket wait for support.
    const auto answered = [&] {
        // One flag per ticket in the order the panel lists them. The list is fetched anew at each
        // call, so the comparisons before and after a change see the current state.
        std::vector<bool> flags;
        for (const Ticket &ticket : runTask(api.fetchTickets())) {
            flags.push_back(api.answeredBySupport(ticket));
        }
        return flags;
    };
    EXPECT_EQ(answered(), (std::vector<bool> {true, true}));
    // This ticket is one that support has answered. The user's reply below flips it to waiting,
    // which must show in the ticket's detail as well as in the list.
    const qint64 open = runTask(api.fetchTickets()).first().id;
    EXPECT_TRUE(api.answeredBySupport(runTask(api.getTicketDetail(open))));
    ASSERT_EQ(outcomeOf(api.replyTicket(open, u"Still slow"_s)), u"ok");
    EXPECT_FALSE(api.answeredBySupport(runTask(api.getTicketDetail(open))));
    ASSERT_EQ(outcomeOf(api.saveTicket(1, u"m"_s, u"New"_s)), u"ok");
    // Three tickets now: the new one and the one just replied to both wait for support, and the
    // untouched seeded ticket comes last, still answered.
    EXPECT_EQ(answered(), (std::vector<bool> {false, false, true}));
}

// The last argument names each instance after its parameter, as in
// Kinds/StandinApi.SomeTest/xboard. GoogleTest allows only letters, digits and underscores in such
// names, so a further value must keep to them.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StandinApi, ::testing::Values("v2board", "xboard"), [](const auto &param) { return param.param; });

// The exact wire form of the calls whose form differs between the kinds.
TEST(PanelApiWire, KindVariantsAndOptionalMembers)
{
    // One call with the request it must produce. The target leaves out the base path, and an empty
    // body stands for a GET without a content type.
    struct Case {
        PanelType kind;
        std::function<QCoro::Task<>(PanelApi &)> call;
        QByteArray target;
        QByteArray contentType;
        QByteArray body;
    };
    // Awaits a task of any result type and drops the result, so calls returning different types
    // fit the one std::function signature. The task is taken by value and so lives in the
    // coroutine's frame, and the lambda captures nothing that could go out of scope while it is
    // suspended.
    const auto run = [](auto task) -> QCoro::Task<> { co_await task; };
    // Bodies are compared byte for byte, so the order of the members counts too. Empty optional
    // arguments must leave their member out altogether instead of sending null or a blank: a
    // registration without codes carries only the email and the password.
    const std::vector<Case> cases = {
        {PanelType::xboard, [&](PanelApi &api) { return api.sendEmailVerify(u"a@b.test"_s, true); },
            "/passport/comm/sendEmailVerify", "application/json",
            R"({"email":"a@b.test","isForgetPassword":1})"},
        {PanelType::v2board, [&](PanelApi &api) { return api.sendEmailVerify(u"a@b.test"_s, true); },
            "/passport/comm/sendEmailVerify", "application/json",
            R"({"email":"a@b.test","isForgetPassword":true})"},
        {PanelType::v2board,
            [&](PanelApi &api) { return run(api.registerAccount(u"a@b.test"_s, {}, {}, u"pw"_s)); },
            "/passport/auth/register", "application/json", R"({"email":"a@b.test","password":"pw"})"},
        {PanelType::xboard,
            [&](PanelApi &api) {
                // The arguments are email, mailed code, invite code and password. "123" must
                // therefore arrive as email_code and "INV" as invite_code; swapping the two would
                // show in the body below.
                return run(api.registerAccount(u"a@b.test"_s, u"123"_s, u"INV"_s, u"pw"_s));
            },
            "/passport/auth/register", "application/json",
            R"({"email":"a@b.test","password":"pw","invite_code":"INV","email_code":"123"})"},
        // Arguments are (email, code, password); the body names them in the panel's order.
        {PanelType::xboard,
            [&](PanelApi &api) { return api.resetPassword(u"a@b.test"_s, u"123"_s, u"pw"_s); },
            "/passport/auth/forget", "application/json",
            R"({"email":"a@b.test","password":"pw","email_code":"123"})"},
        {PanelType::v2board,
            [&](PanelApi &api) { return api.resetPassword(u"a@b.test"_s, u"123"_s, u"pw"_s); },
            "/passport/auth/forget", "application/json",
            R"({"email":"a@b.test","password":"pw","email_code":"123"})"},
        {PanelType::xboard, [&](PanelApi &api) { return run(api.redeemGiftCard(u"G1"_s)); },
            "/user/gift-card/redeem", "application/json", R"({"code":"G1"})"},
        {PanelType::v2board, [&](PanelApi &api) { return run(api.redeemGiftCard(u"G1"_s)); },
            "/user/redeemgiftcard", "application/json", R"({"giftcard":"G1"})"},
        {PanelType::v2board, [&](PanelApi &api) { return api.saveTicket(2, u"a+b & c"_s, u"S"_s); },
            "/user/ticket/save", "application/x-www-form-urlencoded",
            "subject=S&level=2&message=a%2Bb%20%26%20c"},
        {PanelType::xboard, [&](PanelApi &api) { return api.saveTicket(2, u"m"_s, u"S"_s); },
            "/user/ticket/save", "application/json", R"({"subject":"S","level":2,"message":"m"})"},
        {PanelType::xboard, [&](PanelApi &api) { return api.changePassword(u"new"_s, u"old"_s); },
            "/user/changePassword", "application/x-www-form-urlencoded", "old_password=old&new_password=new"},
        {PanelType::v2board, [&](PanelApi &api) { return api.cancelOrder(u"T1"_s); }, "/user/order/cancel",
            "application/x-www-form-urlencoded", "trade_no=T1"},
        {PanelType::xboard, [&](PanelApi &api) { return api.replyTicket(7, u"m"_s); }, "/user/ticket/reply",
            "application/json", R"({"id":7,"message":"m"})"},
        {PanelType::xboard, [&](PanelApi &api) { return run(api.saveOrder({}, u"month_price"_s, 3)); },
            "/user/order/save", "application/json", R"({"period":"month_price","plan_id":3})"},
        {PanelType::xboard, [&](PanelApi &api) { return run(api.getOrderDetail(u"T 1"_s)); },
            "/user/order/detail?trade_no=T%201", "", ""},
        // A "+" read back as a blank would name another order.
        {PanelType::v2board, [&](PanelApi &api) { return run(api.checkOrderStatus(u"T+1&x=2"_s)); },
            "/user/order/check?trade_no=T%2B1%26x%3D2", "", ""},
    };
    // The reply must be one that all these calls accept, because an exception from runTask would
    // end the test before the remaining cases ran.
    RecordingServer server(
        [](const RecordedRequest &) { return RecordingServer::answer(200, R"({"data":{}})"); });
    for (const Case &c : cases) {
        PanelApi api(async::systemClock(), server.url(u"/api/v1"_s), c.kind, u"ua"_s);
        // The server is shared by all cases. Clearing its list makes the count and first() below
        // refer to this case alone.
        server.requests.clear();
        runTask(run(c.call(api)));
        ASSERT_EQ(server.requests.size(), 1) << c.target.toStdString();
        const RecordedRequest &sent = server.requests.first();
        EXPECT_EQ(sent.target, "/api/v1" + c.target);
        // The method is derived from the expected body: cases with a body must be POST, those
        // without one GET.
        EXPECT_EQ(sent.method, c.body.isEmpty() ? "GET" : "POST");
        // A GET carries no content type, and at() throws for a missing key, so the header is
        // looked up with count first and read as empty when absent.
        EXPECT_EQ(sent.headers.count("content-type") ? sent.headers.at("content-type") : "", c.contentType);
        EXPECT_EQ(sent.body, c.body) << c.target.toStdString();
        EXPECT_EQ(sent.headers.at("user-agent"), "ua");
    }
}

TEST(PanelApiWire, AuthorizationFollowsSetAuthDataAndCheckoutOriginIsTheBaseOrigin)
{
    // The plain number 1 as data is enough for both calls used here, checkoutOrder and
    // getUserInfo.
    RecordingServer server(
        [](const RecordedRequest &) { return RecordingServer::answer(200, R"({"data":1})"); });
    PanelApi v2(async::systemClock(), server.url(u"/api/v1"_s), PanelType::v2board, u"ua"_s);
    v2.setAuthData(u"Bearer abc"_s);
    runTask(v2.checkoutOrder(u"1"_s, u"T"_s));
    // Clearing the authorization must remove the header altogether, not send it blank. The second
    // request is checked for that with a count of 0.
    v2.setAuthData(std::nullopt);
    runTask(v2.getUserInfo());
    PanelApi xb(async::systemClock(), server.url(u"/api/v1"_s), PanelType::xboard, u"ua"_s);
    runTask(xb.checkoutOrder(u"1"_s, u"T"_s));

    // The list keeps the order of the calls: v2board checkout, v2board user info, xboard checkout.
    // The indexes below rely on it.
    ASSERT_EQ(server.requests.size(), 3);
    EXPECT_EQ(server.requests[0].headers.at("authorization"), "Bearer abc");
    // The origin is the base URL without its path, so /api/v1 must not appear in it. The xboard
    // checkout sends no Origin header at all.
    EXPECT_EQ(server.requests[0].headers.at("origin"), server.url().toUtf8());
    EXPECT_EQ(server.requests[1].headers.count("authorization"), 0u);
    EXPECT_EQ(server.requests[2].headers.count("origin"), 0u);

    // originOf lower-cases the host and keeps a port only when it is not the scheme's default:
    // 8443 stays, while 443 on https is dropped. An IPv6 host keeps its brackets, with or without
    // a port.
    EXPECT_EQ(originOf(QUrl(u"https://Panel.example:8443/api/v1"_s)), u"https://panel.example:8443");
    EXPECT_EQ(originOf(QUrl(u"https://panel.example:443/api/v1"_s)), u"https://panel.example");
    EXPECT_EQ(originOf(QUrl(u"http://[2001:DB8::1]:8080/api/v1"_s)), u"http://[2001:db8::1]:8080");
    EXPECT_EQ(originOf(QUrl(u"https://[::1]/api/v1"_s)), u"https://[::1]");
}

TEST(PanelApiWire, TicketAnsweredBySupportFollowsTheKind)
{
    // The two kinds use the reply status in opposite senses: 0 means answered on v2board, 1 means
    // answered on xboard. The four cases are all pairs of kind and value.
    struct Case {
        PanelType kind;
        qint64 replyStatus;
        bool answered;
    };
    for (const Case &c : std::vector<Case> {{PanelType::v2board, 0, true}, {PanelType::v2board, 1, false},
             {PanelType::xboard, 1, true}, {PanelType::xboard, 0, false}}) {
        EXPECT_EQ(ticketAnsweredBySupport(c.kind, c.replyStatus), c.answered)
            << (c.kind == PanelType::xboard ? "xboard " : "v2board ") << c.replyStatus;
    }
}

// A proxy URL that names a host cannot be used (the endpoint is never looked up): every request
// fails rather than quietly going direct.
TEST(PanelApiWire, AProxyNamedByHostFailsInsteadOfGoingDirect)
{
    // This server would answer any request that went direct, so its empty list is what proves that
    // none did.
    RecordingServer server(
        [](const RecordedRequest &) { return RecordingServer::answer(200, R"({"data":{}})"); });
    PanelApi api(async::systemClock(), server.url(), PanelType::xboard, u"ua"_s);
    api.setProxyUrl(u"socks5://proxy.example:1080"_s);
    EXPECT_TRUE(outcomeOf(api.getUserInfo()).startsWith(u"0 网络错误: "_s));
    EXPECT_TRUE(server.requests.isEmpty());
    // A usable route (here none: direct) works again.
    api.setProxyUrl(std::nullopt);
    // The same client object recovers as soon as the proxy is cleared, and exactly one request
    // arrives: the failed one was not kept back and sent later.
    EXPECT_EQ(outcomeOf(api.getUserInfo()), u"ok");
    EXPECT_EQ(server.requests.size(), 1);
}

TEST(PanelApiAnswers, AnswersOverSixteenMebibytesAreCutOff)
{
    // The padding alone is 16 * 1024 * 1024 = 16777216 bytes, and the JSON around it adds 11, so
    // the answer lies just over the bound. Blanks between the braces are valid JSON, so only the
    // size can be the reason for the failure.
    const QByteArray padding(16 * 1024 * 1024, ' ');
    // With a declared length the client can tell from the header that the answer is too large.
    // Without one it can only count what arrives, and this server never closes the socket, so the
    // cut-off has to end the request.
    for (const bool declared : {true, false}) {
        RecordingServer server([&](const RecordedRequest &) {
            const QByteArray json = R"({"data":{)" + padding + "}}";
            return declared
                ? RecordingServer::answer(200, json)
                : "HTTP/1.1 200 X\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + json;
        });
        PanelApi api(async::systemClock(), server.url(), PanelType::xboard, u"ua"_s);
        EXPECT_THROW(runTask(api.getUserInfo()), PanelFormatError) << (declared ? "declared" : "streamed");
    }
}

// Some panels leave a plan's stock blank where there is no limit: only their "Sold out" is none left.
TEST(PanelApiAnswers, ABlankStockIsNoLimitAndOnlySoldOutIsNoneLeft)
{
    RecordingServer server([](const RecordedRequest &) {
        return RecordingServer::answer(200,
            R"({"data":[{"id":1,"capacity_limit":""},{"id":2,"capacity_limit":"  "},)"
            R"({"id":3,"capacity_limit":"Sold out"},{"id":4,"capacity_limit":"4"},{"id":5,"capacity_limit":0},)"
            R"({"id":6}]})");
    });
    PanelApi api(async::systemClock(), server.url(u"/api/v1"_s), PanelType::xboard, u"ua"_s);
    // The optional keeps the two meanings apart: empty for no limit, 0 for none left. The six
    // plans give blank text, more blanks, "Sold out", the text "4", the number 0 and no member at
    // all, which read as none, none, 0, 4, 0, none.
    std::vector<std::optional<qint64>> left;
    for (const Plan &plan : runTask(api.fetchPlans())) {
        left.push_back(plan.capacityLimit);
    }
    EXPECT_EQ(left, (std::vector<std::optional<qint64>> {std::nullopt, std::nullopt, 0, 4, 0, std::nullopt}));
}

TEST(PanelApiAnswers, ErrorMappingAndDataShapes)
{
    struct Case {
        int status;
        QByteArray body;
        QString expected;
    };
    // A message given as text is shown as it is. A null message or a body that is not JSON falls
    // back to a general text with the status. A 200 whose data is not an object is an error
    // without a status, hence the 0.
    const std::vector<Case> cases = {
        {500, R"({"message":"服务器错误"})", u"500 服务器错误"_s},
        {500, R"({"message":null})", u"500 请求失败: 500"_s},
        {502, "<html>bad gateway</html>", u"502 请求失败: 502"_s},
        {200, R"({"data":"text"})", u"0 获取订阅信息失败"_s},
        {200, R"({"data":{"token":"t"}})", u"ok"_s},
    };
    for (const Case &c : cases) {
        RecordingServer server(
            [&](const RecordedRequest &) { return RecordingServer::answer(c.status, c.body); });
        PanelApi api(async::systemClock(), server.url(), PanelType::xboard, u"ua"_s);
        EXPECT_EQ(outcomeOf(api.getSubscribe()), c.expected) << c.body.toStdString();
        // A 500 is the panel's answer, not a network failure: one request only.
        EXPECT_EQ(server.requests.size(), 1);
    }

    // Unlike null, a message of the wrong type does not fall back to the general text: it counts
    // as a malformed answer and raises PanelFormatError.
    RecordingServer numeric(
        [](const RecordedRequest &) { return RecordingServer::answer(400, R"({"message":5})"); });
    PanelApi api(async::systemClock(), numeric.url(), PanelType::xboard, u"ua"_s);
    EXPECT_THROW(runTask(api.getUserInfo()), PanelFormatError);
}

TEST(PanelApiAnswers, GiftCardSuccessAndGuestConfigFallback)
{
    struct Case {
        QByteArray body;
        bool success;
    };
    // Either data being true or a status of "success" counts as redeemed. The text "done" on its
    // own does not, although the HTTP status is 200.
    for (const Case &c : std::vector<Case> {{R"({"data":true})", true},
             {R"({"data":"done","status":"success"})", true}, {R"({"data":"done"})", false}}) {
        RecordingServer server([&](const RecordedRequest &) { return RecordingServer::answer(200, c.body); });
        PanelApi api(async::systemClock(), server.url(), PanelType::v2board, u"ua"_s);
        // The result is a fresh object with the single member success. The comparison covers the
        // whole object, so other members of the panel's answer must not be passed on.
        EXPECT_EQ(runTask(api.redeemGiftCard(u"G"_s)), (Json {{"success", c.success}}))
            << c.body.toStdString();
    }

    // Nothing is expected to listen on this port, so the request fails at once. The guest
    // configuration then takes its default values instead of raising an error.
    PanelApi api(async::systemClock(), u"http://127.0.0.1:1"_s, PanelType::v2board, u"ua"_s);
    EXPECT_EQ(runTask(api.getCommConfig()), GuestConfig {});
    RecordingServer portal(
        [](const RecordedRequest &) { return RecordingServer::answer(200, "<html>login</html>"); });
    // A login page sent with status 200 is no configuration either and leads to the same defaults.
    PanelApi captive(async::systemClock(), portal.url(), PanelType::v2board, u"ua"_s);
    EXPECT_EQ(runTask(captive.getCommConfig()), GuestConfig {});
    // The fallback belongs to the guest configuration: another call to the same dead port still
    // reports the network error.
    EXPECT_TRUE(outcomeOf(api.getUserInfo()).startsWith(u"0 网络错误: "));
}

TEST(PanelApiAnswers, WithdrawFollowsOnlyMissingPaths)
{
    // 404 and 405 say that the path does not exist here, so the other path is tried. 403 is the
    // panel's answer to the request and must be passed on.
    for (const int status : {404, 405, 403}) {
        RecordingServer server([&](const RecordedRequest &request) {
            // Only the first path gets the status under test. The other one succeeds, so "ok" can
            // come only from the second request.
            return request.target.endsWith("/user/ticket/withdraw")
                ? RecordingServer::answer(status, R"({"message":"no"})")
                : RecordingServer::answer(200, R"({"data":true})");
        });
        PanelApi api(async::systemClock(), server.url(), PanelType::v2board, u"ua"_s);
        const QString outcome = outcomeOf(api.withdraw(u"acct"_s, u"USDT"_s));
        if (status == 403) {
            EXPECT_EQ(outcome, u"403 no");
            // A second request after a real refusal would ask for the withdrawal twice.
            EXPECT_EQ(server.requests.size(), 1);
        } else {
            EXPECT_EQ(outcome, u"ok");
            ASSERT_EQ(server.requests.size(), 2);
            EXPECT_EQ(server.requests[1].target, "/user/invite/withdraw");
            // The repeat carries the same body. withdraw takes the account first and the method
            // second, while the body names the method first.
            EXPECT_EQ(server.requests[1].body, server.requests[0].body);
            EXPECT_EQ(server.requests[1].body, "withdraw_method=USDT&withdraw_account=acct");
        }
    }
}

} // namespace
} // namespace vantrel::panel
