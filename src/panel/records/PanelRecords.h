#pragma once

#include "model/FieldTable.h"
#include "panel/records/PanelValues.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The records built from the panel's JSON answers. Each member is read
// through one of the small tolerant conversions below, because panels of
// different kinds and versions disagree on the JSON kind of the same member.
// A strict member (plain codec) fails the whole reading on a wrong kind.
namespace vantrel::panel {

namespace conv {

// An integer; a real number truncated; a text read as an integer; else none.
std::optional<qint64> integerOrNone(const Json &value);
// As integerOrNone with 0 for none; a boolean gives 1 or 0.
qint64 integerOr0(const Json &value);
// As integerOrNone with 0 for none; a boolean gives 0.
qint64 tolerantInteger(const Json &value);
// A boolean as is; an integer is true exactly for 1; anything else false.
bool flag(const Json &value);
std::optional<QString> textForm(const Json &value);
QString textFormOrEmpty(const Json &value);
// A number; a text read as a number, again without "," when that fails;
// else none. Truncated toward zero.
std::optional<qint64> orderNumber(const Json &value);
qint64 orderNumberOr0(const Json &value);
// A price in cents. Some panels keep prices as real numbers that carry a
// binary fraction (5669.999999999999): those are rounded to the nearest cent,
// never truncated. A text is read as a number the same way; else none.
std::optional<qint64> centsOrNone(const Json &value);
// How many of a plan are left: as integerOrNone (an empty or other text is no
// limit), except the panel's "Sold out" (any case, trimmed), which is none left.
std::optional<qint64> capacityOrNone(const Json &value);

} // namespace conv

struct LoginResult {
    QString token;
    bool isAdmin = false;
    // Sent unchanged as the Authorization header of later requests.
    QString authData;

    bool operator==(const LoginResult &) const = default;

    static LoginResult fromJson(const Json &json);
    Json toJson() const;
};

struct UserSubscribe {
    // No plan id: the account has no plan.
    std::optional<qint64> planId;
    std::optional<QString> token;
    // Seconds since 1970 UTC; none: the plan never expires.
    std::optional<qint64> expiredAt;
    std::optional<qint64> u;
    std::optional<qint64> d;
    std::optional<qint64> transferEnable;
    std::optional<QString> email;
    std::optional<QString> uuid;
    std::optional<qint64> balance;
    std::optional<qint64> commissionBalance;
    std::optional<QString> subscribeUrl;
    std::optional<model::AnyJson> plan;
    // Days until the traffic resets; the panel's 0 means the end of the month.
    std::optional<qint64> resetDay;

    bool operator==(const UserSubscribe &) const = default;

    static UserSubscribe fromJson(const Json &json);
    Json toJson() const;
    QString planName() const;
};

struct GuestConfig {
    QStringList emailWhitelist;
    bool isEmailVerify = false;
    bool isInviteForce = false;
    QString logo;

    bool operator==(const GuestConfig &) const = default;

    static GuestConfig fromJson(const Json &json);
};

struct UserNotice {
    qint64 id = 0;
    QString title;
    QString content;
    qint64 show = 0;
    std::optional<QString> imgUrl;
    QStringList tags;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    bool operator==(const UserNotice &) const = default;

    static UserNotice fromJson(const Json &json);
};

struct InviteCode {
    QString code;
    qint64 createdAt = 0;
    qint64 id = 0;
    qint64 status = 0;
    qint64 pv = 0;

    bool operator==(const InviteCode &) const = default;

    static InviteCode fromJson(const Json &json);
};

struct InviteData {
    QList<InviteCode> codes;
    // Positional statistics: invites, earned, confirming, rate, available.
    QList<model::AnyJson> stat;

    bool operator==(const InviteData &) const = default;

    static InviteData fromJson(const Json &json);

    qint64 totalInvites() const;
    double totalEarned() const;
    double confirmingCommission() const;
    qint64 commissionRate() const;
    double availableCommission() const;
};

struct UserCommConfig {
    QStringList withdrawMethods;
    std::optional<QString> currency;
    QString currencySymbol = QStringLiteral("¥");
    bool withdrawClose = false;

    bool operator==(const UserCommConfig &) const = default;

    static UserCommConfig fromJson(const Json &json);
};

struct Plan {
    qint64 id = 0;
    qint64 groupId = 0;
    qint64 transferEnable = 0;
    QString name;
    qint64 show = 0;
    std::optional<qint64> sort;
    qint64 renew = 0;
    QString content;
    // Prices in cents; none when the panel offers no such period.
    std::optional<qint64> monthPrice;
    std::optional<qint64> quarterPrice;
    std::optional<qint64> halfYearPrice;
    std::optional<qint64> yearPrice;
    std::optional<qint64> twoYearPrice;
    std::optional<qint64> threeYearPrice;
    std::optional<qint64> onetimePrice;
    std::optional<qint64> resetPrice;
    std::optional<qint64> resetTrafficMethod;
    std::optional<qint64> capacityLimit;
    std::optional<qint64> speedLimit;
    std::optional<qint64> deviceLimit;

    bool operator==(const Plan &) const = default;

    static Plan fromJson(const Json &json);
};

struct Order {
    QString tradeNo;
    qint64 status = 0;
    std::optional<qint64> commissionStatus;
    std::optional<qint64> actualCommissionBalance;
    // Amounts in cents.
    std::optional<qint64> actualAmount;
    std::optional<qint64> totalAmount;
    std::optional<qint64> balanceAmount;
    std::optional<qint64> surplusAmount;
    std::optional<qint64> refundAmount;
    std::optional<QString> surplusOrderIds;
    qint64 createdAt = 0;
    std::optional<qint64> updatedAt;
    std::optional<qint64> planId;
    std::optional<qint64> type;
    std::optional<QString> period;
    std::optional<Plan> plan;

    bool operator==(const Order &) const = default;

    static Order fromJson(const Json &json);
};

struct PaymentMethod {
    qint64 id = 0;
    QString name;
    QString payment;
    std::optional<QString> icon;
    std::optional<double> handlingFeeFixed;
    std::optional<double> handlingFeePercent;

    bool operator==(const PaymentMethod &) const = default;

    static PaymentMethod fromJson(const Json &json);
    // "PaymentMethod(id: 1, name: …, payment: …, icon: null, …)"
    QString toString() const;
};

size_t qHash(const PaymentMethod &method, size_t seed = 0);

struct TicketMessage {
    qint64 id = 0;
    qint64 userId = 0;
    qint64 ticketId = 0;
    QString message;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    // The account's own message, as opposed to the support's answer.
    bool isMe = false;

    bool operator==(const TicketMessage &) const = default;

    static TicketMessage fromJson(const Json &json);
};

struct Ticket {
    qint64 id = 0;
    qint64 userId = 0;
    QString subject;
    qint64 level = 0;
    qint64 status = 0;
    // What it says about who answered last depends on the panel kind
    // (ticketAnsweredBySupport).
    qint64 replyStatus = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    std::optional<QList<TicketMessage>> message;

    bool operator==(const Ticket &) const = default;

    static Ticket fromJson(const Json &json);
};

struct TrafficLog {
    qint64 recordAt = 0;
    qint64 u = 0;
    qint64 d = 0;
    double serverRate = 1.0;

    bool operator==(const TrafficLog &) const = default;

    static TrafficLog fromJson(const Json &json);
    Json toJson() const;
    // recordAt in local time.
    QDateTime recordDate() const;
};

} // namespace vantrel::panel

namespace vantrel::model {

namespace panelconv {
std::optional<qint64> resetDay(const Json &value);
std::optional<QString> trimmedTextOrNone(const Json &value);
std::optional<AnyJson> objectOrNone(const Json &value);
qint64 noticeShow(const Json &value);
QStringList textFormList(const Json &value);
bool verifyFlag(const Json &value);
QList<panel::InviteCode> inviteCodes(const Json &value);
QList<AnyJson> anyList(const Json &value);
std::optional<double> looseReal(const Json &value);
double serverRate(const Json &value);
} // namespace panelconv

template <> struct RecordTraits<panel::LoginResult> {
    using R = panel::LoginResult;
    static constexpr std::string_view name = "LoginResult";
    static constexpr auto fields = std::make_tuple(field("token", &R::token),
        withWriter(withReader(field("is_admin", "isAdmin", &R::isAdmin), &panel::conv::flag),
            &panel::values::flagAsInteger),
        field("auth_data", "authData", &R::authData));
};

template <> struct RecordTraits<panel::UserSubscribe> {
    using R = panel::UserSubscribe;
    static constexpr std::string_view name = "UserSubscribe";
    static constexpr auto fields = std::make_tuple(
        withReader(field("plan_id", "planId", &R::planId), &panel::conv::integerOrNone),
        withReader(field("token", &R::token), &panel::conv::textForm),
        withReader(field("expired_at", "expiredAt", &R::expiredAt), &panel::conv::integerOrNone),
        withReader(field("u", &R::u), &panel::conv::integerOrNone),
        withReader(field("d", &R::d), &panel::conv::integerOrNone),
        withReader(
            field("transfer_enable", "transferEnable", &R::transferEnable), &panel::conv::integerOrNone),
        withReader(field("email", &R::email), &panel::conv::textForm),
        withReader(field("uuid", &R::uuid), &panel::conv::textForm),
        withReader(field("balance", &R::balance), &panel::conv::integerOrNone),
        withReader(field("commission_balance", "commissionBalance", &R::commissionBalance),
            &panel::conv::integerOrNone),
        withReader(field("subscribe_url", "subscribeUrl", &R::subscribeUrl), &panelconv::trimmedTextOrNone),
        withReader(field("plan", &R::plan), &panelconv::objectOrNone),
        withReader(field("reset_day", "resetDay", &R::resetDay), &panelconv::resetDay));
};

template <> struct RecordTraits<panel::GuestConfig> {
    using R = panel::GuestConfig;
    static constexpr std::string_view name = "GuestConfig";
    static constexpr auto fields
        = std::make_tuple(withReader(field("email_whitelist_suffix", "emailWhitelist", &R::emailWhitelist),
                              &panelconv::textFormList),
            withReader(field("is_email_verify", "isEmailVerify", &R::isEmailVerify), &panelconv::verifyFlag),
            withReader(field("is_invite_force", "isInviteForce", &R::isInviteForce), &panelconv::verifyFlag),
            withReader(field("logo_url", "logo", &R::logo), &panel::values::trimmedText));
};

template <> struct RecordTraits<panel::UserNotice> {
    using R = panel::UserNotice;
    static constexpr std::string_view name = "UserNotice";
    static constexpr auto fields = std::make_tuple(field("id", &R::id), field("title", &R::title),
        field("content", &R::content), withReader(field("show", &R::show), &panelconv::noticeShow),
        field("img_url", "imgUrl", &R::imgUrl), field("tags", &R::tags),
        field("created_at", "createdAt", &R::createdAt), field("updated_at", "updatedAt", &R::updatedAt));
};

template <> struct RecordTraits<panel::InviteCode> {
    using R = panel::InviteCode;
    static constexpr std::string_view name = "InviteCode";
    static constexpr auto fields = std::make_tuple(field("code", &R::code),
        withReader(field("created_at", "createdAt", &R::createdAt), &panel::conv::integerOr0),
        withReader(field("id", &R::id), &panel::conv::integerOr0),
        withReader(field("status", &R::status), &panel::conv::integerOr0),
        withReader(field("pv", &R::pv), &panel::conv::integerOr0));
};

template <> struct RecordTraits<panel::InviteData> {
    using R = panel::InviteData;
    static constexpr std::string_view name = "InviteData";
    static constexpr auto fields
        = std::make_tuple(withReader(field("codes", &R::codes), &panelconv::inviteCodes),
            withReader(field("stat", &R::stat), &panelconv::anyList));
};

template <> struct RecordTraits<panel::UserCommConfig> {
    using R = panel::UserCommConfig;
    static constexpr std::string_view name = "UserCommConfig";
    static constexpr auto fields
        = std::make_tuple(field("withdraw_methods", "withdrawMethods", &R::withdrawMethods),
            field("currency", &R::currency), field("currency_symbol", "currencySymbol", &R::currencySymbol),
            withReader(field("withdraw_close", "withdrawClose", &R::withdrawClose), &panel::conv::flag));
};

template <> struct RecordTraits<panel::Plan> {
    using R = panel::Plan;
    static constexpr std::string_view name = "Plan";
    static constexpr auto fields = std::make_tuple(withReader(field("id", &R::id), &panel::conv::integerOr0),
        withReader(field("group_id", "groupId", &R::groupId), &panel::conv::integerOr0),
        withReader(field("transfer_enable", "transferEnable", &R::transferEnable), &panel::conv::integerOr0),
        withReader(field("name", &R::name), &panel::conv::textFormOrEmpty),
        withReader(field("show", &R::show), &panel::conv::integerOr0),
        withReader(field("sort", &R::sort), &panel::conv::integerOrNone),
        withReader(field("renew", &R::renew), &panel::conv::integerOr0),
        withReader(field("content", &R::content), &panel::conv::textFormOrEmpty),
        withReader(field("month_price", "monthPrice", &R::monthPrice), &panel::conv::centsOrNone),
        withReader(field("quarter_price", "quarterPrice", &R::quarterPrice), &panel::conv::centsOrNone),
        withReader(field("half_year_price", "halfYearPrice", &R::halfYearPrice), &panel::conv::centsOrNone),
        withReader(field("year_price", "yearPrice", &R::yearPrice), &panel::conv::centsOrNone),
        withReader(field("two_year_price", "twoYearPrice", &R::twoYearPrice), &panel::conv::centsOrNone),
        withReader(
            field("three_year_price", "threeYearPrice", &R::threeYearPrice), &panel::conv::centsOrNone),
        withReader(field("onetime_price", "onetimePrice", &R::onetimePrice), &panel::conv::centsOrNone),
        withReader(field("reset_price", "resetPrice", &R::resetPrice), &panel::conv::centsOrNone),
        withReader(field("reset_traffic_method", "resetTrafficMethod", &R::resetTrafficMethod),
            &panel::conv::integerOrNone),
        withReader(field("capacity_limit", "capacityLimit", &R::capacityLimit), &panel::conv::capacityOrNone),
        withReader(field("speed_limit", "speedLimit", &R::speedLimit), &panel::conv::integerOrNone),
        withReader(field("device_limit", "deviceLimit", &R::deviceLimit), &panel::conv::integerOrNone));
};

template <> struct RecordTraits<panel::Order> {
    using R = panel::Order;
    static constexpr std::string_view name = "Order";
    static constexpr auto fields = std::make_tuple(
        withReader(field("trade_no", "tradeNo", &R::tradeNo), &panel::conv::textFormOrEmpty),
        withReader(field("status", &R::status), &panel::conv::orderNumberOr0),
        withReader(
            field("commission_status", "commissionStatus", &R::commissionStatus), &panel::conv::orderNumber),
        withReader(field("actual_commission_balance", "actualCommissionBalance", &R::actualCommissionBalance),
            &panel::conv::orderNumber),
        withReader(field("actual_amount", "actualAmount", &R::actualAmount), &panel::conv::orderNumber),
        withReader(field("total_amount", "totalAmount", &R::totalAmount), &panel::conv::orderNumber),
        withReader(field("balance_amount", "balanceAmount", &R::balanceAmount), &panel::conv::orderNumber),
        withReader(field("surplus_amount", "surplusAmount", &R::surplusAmount), &panel::conv::orderNumber),
        withReader(field("refund_amount", "refundAmount", &R::refundAmount), &panel::conv::orderNumber),
        withReader(
            field("surplus_order_ids", "surplusOrderIds", &R::surplusOrderIds), &panel::conv::textForm),
        withReader(field("created_at", "createdAt", &R::createdAt), &panel::conv::orderNumberOr0),
        withReader(field("updated_at", "updatedAt", &R::updatedAt), &panel::conv::orderNumber),
        withReader(field("plan_id", "planId", &R::planId), &panel::conv::orderNumber),
        withReader(field("type", &R::type), &panel::conv::orderNumber),
        withReader(field("period", &R::period), &panel::conv::textForm), field("plan", &R::plan));
};

template <> struct RecordTraits<panel::PaymentMethod> {
    using R = panel::PaymentMethod;
    static constexpr std::string_view name = "PaymentMethod";
    static constexpr auto fields
        = std::make_tuple(withReader(field("id", &R::id), &panel::conv::tolerantInteger),
            withReader(field("name", &R::name), &panel::conv::textFormOrEmpty),
            withReader(field("payment", &R::payment), &panel::conv::textFormOrEmpty),
            withReader(field("icon", &R::icon), &panel::conv::textForm),
            withReader(
                field("handling_fee_fixed", "handlingFeeFixed", &R::handlingFeeFixed), &panelconv::looseReal),
            withReader(field("handling_fee_percent", "handlingFeePercent", &R::handlingFeePercent),
                &panelconv::looseReal));
};

template <> struct RecordTraits<panel::TicketMessage> {
    using R = panel::TicketMessage;
    static constexpr std::string_view name = "TicketMessage";
    static constexpr auto fields
        = std::make_tuple(withReader(field("id", &R::id), &panel::conv::tolerantInteger),
            withReader(field("user_id", "userId", &R::userId), &panel::conv::tolerantInteger),
            withReader(field("ticket_id", "ticketId", &R::ticketId), &panel::conv::tolerantInteger),
            field("message", &R::message),
            withReader(field("created_at", "createdAt", &R::createdAt), &panel::conv::tolerantInteger),
            withReader(field("updated_at", "updatedAt", &R::updatedAt), &panel::conv::tolerantInteger),
            field("is_me", "isMe", &R::isMe));
};

template <> struct RecordTraits<panel::Ticket> {
    using R = panel::Ticket;
    static constexpr std::string_view name = "Ticket";
    static constexpr auto fields = std::make_tuple(
        withReader(field("id", &R::id), &panel::conv::tolerantInteger),
        withReader(field("user_id", "userId", &R::userId), &panel::conv::tolerantInteger),
        field("subject", &R::subject), withReader(field("level", &R::level), &panel::conv::tolerantInteger),
        withReader(field("status", &R::status), &panel::conv::tolerantInteger),
        withReader(field("reply_status", "replyStatus", &R::replyStatus), &panel::conv::tolerantInteger),
        withReader(field("created_at", "createdAt", &R::createdAt), &panel::conv::tolerantInteger),
        withReader(field("updated_at", "updatedAt", &R::updatedAt), &panel::conv::tolerantInteger),
        field("message", &R::message));
};

template <> struct RecordTraits<panel::TrafficLog> {
    using R = panel::TrafficLog;
    static constexpr std::string_view name = "TrafficLog";
    static constexpr auto fields
        = std::make_tuple(field("record_at", "recordAt", &R::recordAt), field("u", &R::u), field("d", &R::d),
            withReader(field("server_rate", "serverRate", &R::serverRate), &panelconv::serverRate));
};

} // namespace vantrel::model
