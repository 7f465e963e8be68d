#include "panel/records/PanelRecords.h"

#include "model/RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel::panel;
using vantrel::model::AnyJson;
using vantrel::model::ReadError;
using namespace Qt::StringLiterals;

namespace {

// One table for the conversion kinds, each seen through a member that uses it.
TEST(PanelRecordConversions, EachKindOnItsValues)
{
    struct Case {
        const char *json;
        std::optional<qint64> planId; // integer-or-none
        qint64 planShow; // integer-or-0 (booleans count)
        qint64 ticketLevel; // tolerant integer (booleans do not)
        std::optional<qint64> orderTotal; // order number
    };
    const Case cases[] = {
        {"12", 12, 12, 12, 12},
        {"\"12\"", 12, 12, 12, 12},
        {"\" 42 \"", 42, 42, 42, 42},
        {"3.9", 3, 3, 3, 3},
        {"-3.9", -3, -3, -3, -3},
        {"\"-3.9\"", std::nullopt, 0, 0, -3},
        {"\"0x1f\"", 31, 31, 31, 31},
        {"\"1,200\"", std::nullopt, 0, 0, 1200},
        {"\"\"", std::nullopt, 0, 0, std::nullopt},
        {"\"abc\"", std::nullopt, 0, 0, std::nullopt},
        {"true", std::nullopt, 1, 0, std::nullopt},
        {"false", std::nullopt, 0, 0, std::nullopt},
        {"[1]", std::nullopt, 0, 0, std::nullopt},
        {"null", std::nullopt, 0, 0, std::nullopt},
        {"1e300", std::nullopt, 0, 0, std::nullopt},
        {"\"99999999999999999999\"", std::nullopt, 0, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        const Json value = Json::parse(c.json);
        EXPECT_EQ(UserSubscribe::fromJson({{"plan_id", value}}).planId, c.planId) << c.json;
        EXPECT_EQ(Plan::fromJson({{"show", value}}).show, c.planShow) << c.json;
        EXPECT_EQ(Ticket::fromJson({{"level", value}}).level, c.ticketLevel) << c.json;
        EXPECT_EQ(Order::fromJson({{"total_amount", value}}).totalAmount, c.orderTotal) << c.json;
    }
}

TEST(PanelRecordConversions, FlagsAndTextForms)
{
    const std::pair<const char *, bool> flags[] = {{"true", true}, {"false", false}, {"1", true},
        {"2", false}, {"0", false}, {"1.0", false}, {"\"1\"", false}};
    for (const auto &[json, expected] : flags) {
        EXPECT_EQ(LoginResult::fromJson({{"is_admin", Json::parse(json)}}).isAdmin, expected) << json;
    }
    const std::pair<const char *, const char *> texts[]
        = {{"\"abc\"", "abc"}, {"12", "12"}, {"1.5", "1.5"}, {"true", "true"}};
    for (const auto &[json, expected] : texts) {
        EXPECT_EQ(UserSubscribe::fromJson({{"email", Json::parse(json)}}).email, QString::fromUtf8(expected))
            << json;
    }
    EXPECT_EQ(UserSubscribe::fromJson({{"email", nullptr}}).email, std::nullopt);
}

TEST(PanelUserSubscribeRecord, ReadsThePanelsShapes)
{
    const auto s = UserSubscribe::fromJson(Json::parse(R"({"plan_id": "12", "reset_day": 0,
        "subscribe_url": "  https://sub.example/a  ", "plan": {"id": 12}, "u": 5.0})"));
    EXPECT_EQ(s.planId, 12);
    EXPECT_EQ(s.resetDay, 31);
    EXPECT_EQ(s.subscribeUrl, u"https://sub.example/a"_s);
    EXPECT_EQ(s.u, 5);
    EXPECT_EQ(s.expiredAt, std::nullopt);
    EXPECT_EQ(s.planName(), u"套餐 12"_s);

    EXPECT_EQ(UserSubscribe::fromJson(Json::parse(R"({"reset_day": 14})")).resetDay, 14);
    EXPECT_EQ(UserSubscribe::fromJson(Json::parse("{}")).resetDay, std::nullopt);
    EXPECT_EQ(UserSubscribe::fromJson(Json::parse(R"({"subscribe_url": "   "})")).subscribeUrl, std::nullopt);
    EXPECT_EQ(UserSubscribe::fromJson(Json::parse(R"({"plan": [1]})")).plan, std::nullopt);
    EXPECT_EQ(UserSubscribe::fromJson(Json::parse(R"({"plan": {"name": "Pro"}})")).planName(), u"Pro"_s);
    EXPECT_EQ(UserSubscribe::fromJson(Json::parse(R"({"plan": {"name": null}, "plan_id": 5})")).planName(),
        u"套餐 5"_s);
    EXPECT_EQ(UserSubscribe::fromJson(Json::parse("{}")).planName(), u"套餐 null"_s);
}

TEST(PanelRecordJson, RoundTripsInKeyOrder)
{
    UserSubscribe s;
    s.planId = 3;
    s.token = u"tok"_s;
    s.expiredAt = 1700000000;
    s.u = 1;
    s.d = 2;
    s.transferEnable = 1073741824;
    s.email = u"a@b.example"_s;
    s.uuid = u"u-1"_s;
    s.balance = 100;
    s.commissionBalance = 50;
    s.subscribeUrl = u"https://sub.example/x"_s;
    s.plan = AnyJson {Json::parse(R"({"name": "Pro", "id": 3})")};
    s.resetDay = 7;
    vantrel::model::test::expectFullRoundTrip(s);
    EXPECT_EQ(UserSubscribe::fromJson(s.toJson()), s);
    EXPECT_EQ(UserSubscribe().toJson().dump(),
        R"({"plan_id":null,"token":null,"expired_at":null,"u":null,"d":null,"transfer_enable":null,)"
        R"("email":null,"uuid":null,"balance":null,"commission_balance":null,"subscribe_url":null,)"
        R"("plan":null,"reset_day":null})");

    const LoginResult login {u"t"_s, true, u"Bearer x"_s};
    vantrel::model::test::expectFullRoundTrip(login);
    EXPECT_EQ(login.toJson().dump(), R"({"token":"t","is_admin":1,"auth_data":"Bearer x"})");

    const TrafficLog log {1700000000, 10, 20, 0.5};
    vantrel::model::test::expectFullRoundTrip(log);
    EXPECT_EQ(log.toJson().dump(), R"({"record_at":1700000000,"u":10,"d":20,"server_rate":0.5})");
}

TEST(PanelGuestConfigRecord, VerificationVariantsAndFallbackKeys)
{
    const std::pair<const char *, bool> cases[] = {
        {R"({"is_email_verify": "True "})", true},
        {R"({"is_email_verify": " 1"})", true},
        {R"({"is_email_verify": "yes"})", false},
        {R"({"is_email_verify": 1.0})", true},
        {R"({"is_email_verify": 1.7})", true},
        {R"({"is_email_verify": 2})", false},
        {R"({"is_email_verify": true})", true},
        {R"({"is_email_verify": [1]})", false},
        {R"({"isEmailVerify": 1})", true},
        {R"({"is_email_verify": null, "isEmailVerify": "true"})", true},
        {R"({"is_email_verify": 0, "isEmailVerify": 1})", false},
    };
    for (const auto &[json, expected] : cases) {
        EXPECT_EQ(GuestConfig::fromJson(Json::parse(json)).isEmailVerify, expected) << json;
    }
    const auto g = GuestConfig::fromJson(Json::parse(R"({"email_whitelist_suffix": ["a.example", 3, null],
        "isInviteForce": "1", "logo": "  https://logo.example/l.png "})"));
    EXPECT_EQ(g.emailWhitelist, (QStringList {u"a.example"_s, u"3"_s, u"null"_s}));
    EXPECT_TRUE(g.isInviteForce);
    EXPECT_EQ(g.logo, u"https://logo.example/l.png"_s);
    EXPECT_EQ(GuestConfig::fromJson(Json::parse(R"({"logo_url": "a", "logo": "b"})")).logo, u"a"_s);
    EXPECT_EQ(GuestConfig::fromJson(Json::parse(R"({"email_whitelist_suffix": "a.example"})")).emailWhitelist,
        QStringList());
    EXPECT_EQ(GuestConfig::fromJson(Json::parse("{}")), GuestConfig());
    EXPECT_THROW(GuestConfig::fromJson(Json::parse(R"({"logo_url": 5})")), ReadError);
}

TEST(PanelInviteDataRecord, StatisticsByPosition)
{
    const auto data = InviteData::fromJson(Json::parse(R"({"stat": [3, 1250, 300]})"));
    EXPECT_EQ(data.totalInvites(), 3);
    EXPECT_DOUBLE_EQ(data.totalEarned(), 12.5);
    EXPECT_DOUBLE_EQ(data.confirmingCommission(), 3.0);
    EXPECT_EQ(data.commissionRate(), 0);
    EXPECT_DOUBLE_EQ(data.availableCommission(), 0);

    const auto texts = InviteData::fromJson(Json::parse(R"({"stat": ["4", "99.5", null, "12.5", "x"]})"));
    EXPECT_EQ(texts.totalInvites(), 4);
    EXPECT_DOUBLE_EQ(texts.totalEarned(), 0.995);
    EXPECT_DOUBLE_EQ(texts.confirmingCommission(), 0);
    EXPECT_EQ(texts.commissionRate(), 0) << "a rate is read as an integer text only";
    EXPECT_DOUBLE_EQ(texts.availableCommission(), 0);
    EXPECT_EQ(InviteData::fromJson(Json::parse(R"({"stat": {"a": 1}})")).totalInvites(), 0);

    const auto codes
        = InviteData::fromJson(Json::parse(R"({"codes": [{"code": "AB", "pv": true, "created_at": "17"},
        {"code": "", "user_id": 9}]})"));
    ASSERT_EQ(codes.codes.size(), 2);
    EXPECT_EQ(codes.codes[0].pv, 1);
    EXPECT_EQ(codes.codes[0].createdAt, 17);
    EXPECT_EQ(codes.codes[1].id, 9) << "user_id stands in for a missing id when the code is empty";
    EXPECT_EQ(InviteData::fromJson(Json::parse(R"({"codes": "none"})")).codes.size(), 0);
    EXPECT_THROW(InviteData::fromJson(Json::parse(R"({"codes": [{"code": "A"}, 5]})")), ReadError);
}

TEST(PanelRecordStrictness, FormatErrorsFailTheWholeRecord)
{
    const char *failing[] = {
        R"({"id": "7"})", // notice id as text
        R"({"id": 1, "title": 5})",
        R"({"id": 1, "tags": ["a", 2]})",
        R"({"id": 1, "img_url": false})",
    };
    for (const char *json : failing) {
        EXPECT_THROW(UserNotice::fromJson(Json::parse(json)), ReadError) << json;
    }
    const auto notice
        = UserNotice::fromJson(Json::parse(R"({"id": 7, "show": true, "tags": ["x"], "created_at": 5})"));
    EXPECT_EQ(notice.show, 1);
    EXPECT_EQ(notice.tags, QStringList {u"x"_s});
    EXPECT_EQ(UserNotice::fromJson(Json::parse(R"({"show": "1"})")).show, 0);

    EXPECT_THROW(Order::fromJson(Json::parse(R"({"plan": "pro"})")), ReadError);
    EXPECT_THROW(Ticket::fromJson(Json::parse(R"({"message": {"id": 1}})")), ReadError);
    EXPECT_THROW(Ticket::fromJson(Json::parse(R"({"message": [{"is_me": 1}]})")), ReadError);
    EXPECT_THROW(UserCommConfig::fromJson(Json::parse(R"({"currency": 1})")), ReadError);
    EXPECT_THROW(LoginResult::fromJson(Json::parse(R"({"token": 123})")), ReadError);
    EXPECT_THROW(TrafficLog::fromJson(Json::parse(R"({"u": "5"})")), ReadError);
}

// Panels that keep prices as real numbers send the binary fraction of their arithmetic; a price
// is the nearest cent, never the one below.
TEST(PanelRecordPlan, PricesAreRoundedToTheNearestCentAndSoldOutMeansNoneLeft)
{
    struct Case {
        Json price;
        std::optional<qint64> cents;
    };
    const std::vector<Case> prices = {
        {Json::parse("1990.0000000000002"), 1990},
        {Json::parse("5669.999999999999"), 5670},
        {Json::parse("1500.0"), 1500},
        {1500, 1500},
        {" 1234.5 ", 1235},
        {"2990", 2990},
        {"free", std::nullopt},
        {nullptr, std::nullopt},
        {true, std::nullopt},
    };
    for (const Case &c : prices) {
        const Plan plan = Plan::fromJson({{"month_price", c.price}, {"reset_price", c.price}});
        EXPECT_EQ(plan.monthPrice, c.cents) << c.price.dump();
        EXPECT_EQ(plan.resetPrice, c.cents) << c.price.dump();
    }

    struct Capacity {
        Json value;
        std::optional<qint64> left;
    };
    for (const Capacity &c :
        std::vector<Capacity> {{"Sold out", 0}, {" SOLD OUT ", 0}, {5, 5}, {"7", 7}, {nullptr, std::nullopt},
            {Json::parse("3.0"), 3}, {"", std::nullopt}, {"  ", std::nullopt}, {"many", std::nullopt}}) {
        EXPECT_EQ(Plan::fromJson({{"capacity_limit", c.value}}).capacityLimit, c.left) << c.value.dump();
    }
    // The flags some panels send as booleans.
    const Plan flags = Plan::fromJson({{"show", true}, {"renew", false}});
    EXPECT_EQ(flags.show, 1);
    EXPECT_EQ(flags.renew, 0);
}

TEST(PanelRecordNesting, OrdersTicketsAndCommission)
{
    const auto order
        = Order::fromJson(Json::parse(R"({"trade_no": 2024, "status": "3", "created_at": " 1,700 ",
        "period": "month_price", "plan": {"id": "4", "name": "Pro", "month_price": 1999, "sort": null}})"));
    EXPECT_EQ(order.tradeNo, u"2024"_s);
    EXPECT_EQ(order.status, 3);
    EXPECT_EQ(order.createdAt, 1700);
    ASSERT_TRUE(order.plan);
    EXPECT_EQ(order.plan->id, 4);
    EXPECT_EQ(order.plan->monthPrice, 1999);
    EXPECT_EQ(order.plan->yearPrice, std::nullopt);

    const auto ticket = Ticket::fromJson(Json::parse(R"({"id": "3", "subject": "Help",
        "message": [{"message": "hi", "is_me": true, "created_at": 1.9}]})"));
    ASSERT_TRUE(ticket.message);
    EXPECT_TRUE(ticket.message->front().isMe);
    EXPECT_EQ(ticket.message->front().createdAt, 1);
    EXPECT_EQ(Ticket::fromJson(Json::parse("{}")).message, std::nullopt);

    const auto comm
        = UserCommConfig::fromJson(Json::parse(R"({"withdraw_methods": ["alipay"], "withdraw_close": 1})"));
    EXPECT_EQ(comm.currencySymbol, u"¥"_s);
    EXPECT_TRUE(comm.withdrawClose);
    EXPECT_EQ(comm.withdrawMethods, QStringList {u"alipay"_s});

    EXPECT_DOUBLE_EQ(TrafficLog::fromJson(Json::parse(R"({"record_at": 1})")).serverRate, 1.0);
    EXPECT_DOUBLE_EQ(TrafficLog::fromJson(Json::parse(R"({"server_rate": " 1.5 "})")).serverRate, 1.5);
    EXPECT_DOUBLE_EQ(TrafficLog::fromJson(Json::parse(R"({"server_rate": "x"})")).serverRate, 1.0);
    EXPECT_EQ(
        TrafficLog::fromJson(Json::parse(R"({"record_at": 86400})")).recordDate().toSecsSinceEpoch(), 86400);
}

TEST(PanelPaymentMethodRecord, EqualityHashAndTextForm)
{
    const auto method = PaymentMethod::fromJson(Json::parse(
        R"({"id": "2", "name": "Alipay", "handling_fee_fixed": 100, "handling_fee_percent": "x"})"));
    EXPECT_EQ(method.payment, u"Alipay"_s) << "payment falls back to the name";
    EXPECT_EQ(method.toString(),
        u"PaymentMethod(id: 2, name: Alipay, payment: Alipay, icon: null, handlingFeeFixed: 100.0, "
        u"handlingFeePercent: null)"_s);

    const auto same = PaymentMethod::fromJson(
        Json::parse(R"({"id": 2, "name": "Alipay", "payment": "Alipay", "handling_fee_fixed": 100.0})"));
    EXPECT_EQ(method, same);
    EXPECT_EQ(qHash(method), qHash(same));
    auto other = same;
    other.handlingFeePercent = 0;
    EXPECT_NE(method, other) << "an absent fee differs from a fee of 0";
    EXPECT_NE(qHash(method), qHash(other));
    EXPECT_EQ(PaymentMethod::fromJson(Json::parse(R"({"id": true, "payment": "p"})")).id, 0);
}

} // namespace
