// Plans, orders, coupons, payment methods and the local payment page.
#include "Crypto.h"
#include "Panel.h"
#include "Seed.h"

#include <openssl/crypto.h>

#include <array>
#include <cmath>
#include <ctime>

namespace vantrel::panel {

namespace {

// One billing period. The key serves both as the text stored in an order and as the name of the
// price column in plans.
struct Period {
    // Spliced into SQL by the order/save handler, so it must remain a plain column name.
    const char *key;
    int months; // 0: never runs out
};
constexpr std::array<Period, 8> kPeriods {
    {{"month_price", 1}, {"quarter_price", 3}, {"half_year_price", 6}, {"year_price", 12},
        {"two_year_price", 24}, {"three_year_price", 36}, {"onetime_price", 0}, {"reset_price", 0}}};

// Returns a pointer into the constant table, valid for the whole run, or null for an unknown key,
// which callers have to test.
const Period *periodNamed(const std::string &key)
{
    for (const auto &period : kPeriods) {
        if (key == period.key) {
            return &period;
        }
    }
    return nullptr;
}

std::int64_t addMonths(std::int64_t from, int months)
{
    const std::time_t t = static_cast<std::time_t>(from);
    std::tm date {};
    gmtime_r(&t, &date);
    // timegm brings the fields back into range: month 13 becomes February of the next year. A day
    // the month lacks runs over, so 31 January plus one month is 3 March in a common year.
    date.tm_mon += months;
    return static_cast<std::int64_t>(timegm(&date));
}

// Queries that use this list must name the orders table o. It leaves out pay_token, so rows sent
// to the client do not carry it.
const std::string kOrderColumns
    = "o.id, o.trade_no, o.user_id, o.plan_id, o.coupon_id, o.payment_id, o.type, o.period, o.total_amount, "
      "o.handling_amount, o.discount_amount, o.balance_amount, o.surplus_amount, o.refund_amount, "
      "o.surplus_order_ids, o.status, o.commission_status, o.commission_balance, "
      "o.actual_commission_balance, "
      "o.paid_at, o.created_at, o.updated_at";

// Turns the current row of order into JSON with its plan inside. The caller must have stepped to a
// row. The statement is neither advanced nor reset, so the order list can go on stepping through
// it.
Json orderWithPlan(Panel &panel, Statement &order, std::int64_t now)
{
    Json data = order.row();
    auto &plan = panel.db().query("SELECT * FROM plans WHERE id = ?1");
    if (plan.bind(data["plan_id"].get<std::int64_t>()).step()) {
        Json row = plan.row();
        plan.reset();
        data["plan"] = panel.planView(std::move(row), now);
    } else {
        // A plan that has been removed leaves its orders readable, with null in its place.
        data["plan"] = nullptr;
    }
    return data;
}

// Escapes the title but inserts body as markup, so callers must escape each text they put into it.
std::string page(const std::string &title, const std::string &body)
{
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title)
        + "</title><style>body{font-family:sans-serif;max-width:30em;margin:4em auto}"
          "button{font-size:1.2em;padding:.5em 2em}</style></head><body><h1>"
        + htmlEscape(title) + "</h1>" + body + "</body></html>";
}

Response html(int status, std::string text)
{
    Response response;
    response.status = status;
    response.header("Content-Type", "text/html; charset=utf-8");
    // Nothing may load and no script may run. Inline style stays allowed for the style element in
    // page(), and form-action for the Pay form, which posts back to this server.
    response.header(
        "Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    response.body = std::move(text);
    return response;
}

// The coupon's row, or the refusal the client shows.
Json checkCoupon(Database &db, const std::string &code, std::int64_t planId, std::int64_t now)
{
    auto &coupon
        = db.query("SELECT id, code, name, type, value, limit_plan_ids, limit_use, started_at, ended_at "
                   "FROM coupons WHERE code = ?1");
    if (!coupon.bind(code).step()) {
        throw ApiError(400, "优惠券无效");
    }
    Json row = coupon.row();
    // The row has been copied, so the statement can be released before one of the refusals below
    // throws.
    coupon.reset();
    // Both ends are inclusive: a coupon works at exactly started_at and at exactly ended_at.
    if (row["started_at"].get<std::int64_t>() > now || row["ended_at"].get<std::int64_t>() < now) {
        throw ApiError(400, "优惠券已过期");
    }
    // Null means no limit on uses. Checking takes no use; that happens in holdForOrder when an
    // order is placed.
    if (row["limit_use"].is_number() && row["limit_use"].get<std::int64_t>() <= 0) {
        throw ApiError(400, "优惠券已无可用次数");
    }
    if (row["limit_plan_ids"].is_string()) {
        const Json plans = Json::parse(row["limit_plan_ids"].get<std::string>(), nullptr, false);
        // The column holds a JSON list as text; it is swapped for the parsed list, so the client
        // receives an array.
        row["limit_plan_ids"] = plans;
        if (plans.is_array() && std::find(plans.begin(), plans.end(), Json(planId)) == plans.end()) {
            throw ApiError(400, "该订阅无法使用此优惠码");
        }
    }
    return row;
}

// Type 1 is a fixed amount in the price's own unit, other types a percentage rounded down: 15
// percent of 999 is 149. The cap at the price keeps the order total from going below zero, so a
// coupon worth 2000 takes 999 off a price of 999.
std::int64_t discountOf(const Json &coupon, std::int64_t price)
{
    const std::int64_t value = coupon["value"].get<std::int64_t>();
    const std::int64_t discount = coupon["type"] == 1 ? value : price * value / 100;
    return std::min(discount, price);
}

// An order takes the balance it uses and one use of its coupon when it is
// placed, and gives both back when it is cancelled.
void holdForOrder(
    Database &db, std::int64_t user, std::int64_t balance, std::optional<std::int64_t> coupon, bool take)
{
    // One pair of statements serves both directions, as taking is adding a negative amount.
    const std::int64_t sign = take ? -1 : 1;
    if (balance > 0) {
        db.query("UPDATE users SET balance = balance + ?1 WHERE id = ?2").bind(sign * balance, user).run();
    }
    if (coupon) {
        // Coupons without a limit keep their null and are not counted.
        db.query("UPDATE coupons SET limit_use = limit_use + ?1 WHERE id = ?2 AND limit_use IS NOT NULL")
            .bind(sign, *coupon)
            .run();
    }
}

// Builds a number of 22 digits: 14 for the UTC time down to the second and 8 random ones.
std::string tradeNumber(std::int64_t now)
{
    const std::time_t t = static_cast<std::time_t>(now);
    std::tm date {};
    gmtime_r(&t, &date);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &date);
    const std::string random = randomBytes(4);
    std::uint32_t number = 0;
    for (const char c : random) {
        // The cast keeps a negative char from overwriting the higher bits with ones.
        number = number << 8 | static_cast<unsigned char>(c);
    }
    // The offset keeps the random part at eight digits, from 10000000 to 99999999, without
    // padding.
    return stamp + std::to_string(10000000 + number % 90000000);
}

} // namespace

// Marks an order paid and delivers what it bought. It reads order, plan and buyer in one query,
// then writes commission, order and user in one transaction. The status is not checked here:
// callers must have seen it at 0, because a second run would credit the commission and extend the
// plan again.
void Panel::completeOrder(std::int64_t orderId, std::int64_t now)
{
    auto &order
        = m_db.query("SELECT o.user_id, o.plan_id, o.type, o.period, o.total_amount, o.trade_no, "
                     "p.transfer_enable, u.expired_at, u.invite_user_id, u.commission_rate "
                     "FROM orders o JOIN plans p ON p.id = o.plan_id JOIN users u ON u.id = o.user_id "
                     "WHERE o.id = ?1");
    order.bind(orderId).step();
    const std::int64_t user = order.integer(0);
    const std::int64_t plan = order.integer(1);
    const std::int64_t type = order.integer(2);
    const Period *period = periodNamed(order.text(3));
    const std::int64_t total = order.integer(4);
    const std::string tradeNo = order.text(5);
    // A plan states its traffic in units of kGiB, while the user's row holds the product.
    const std::int64_t transfer = order.integer(6) * kGiB;
    const auto expiredAt = order.nullableInteger(7);
    const auto inviter = order.nullableInteger(8);
    order.reset();

    Database::Transaction transaction(m_db);
    std::int64_t commission = 0;
    if (inviter && total > 0) {
        // The total already excludes discount and balance used, and the handling fee is stored
        // apart, so the inviter earns on the rest only. At 10 percent a total of 1999 would give
        // 199, as the division rounds down.
        commission = total * kCommissionPercent / 100;
        m_db.query("INSERT INTO commission_logs(invite_user_id, user_id, trade_no, order_amount, get_amount, "
                   "created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
            .bind(*inviter, user, tradeNo, total, commission, now)
            .run();
        m_db.query("UPDATE users SET commission_balance = commission_balance + ?1 WHERE id = ?2")
            .bind(commission, *inviter)
            .run();
    }
    // Status 3 is the paid state. commission_status becomes 2 when the inviter was credited just
    // above and 0 when there was nothing to credit.
    m_db.query("UPDATE orders SET status = 3, paid_at = ?1, updated_at = ?1, commission_status = ?2, "
               "commission_balance = ?3, actual_commission_balance = ?3 WHERE id = ?4")
        .bind(now, commission > 0 ? 2 : 0, commission, orderId)
        .run();
    // A reset order clears the used traffic and leaves plan, expiry and allowance as they are.
    if (type == 4) {
        m_db.query("UPDATE users SET u = 0, d = 0, updated_at = ?1 WHERE id = ?2").bind(now, user).run();
    } else {
        // Stays empty for a period of 0 months; the null it writes to expired_at is read as never
        // expiring by the order/save handler.
        std::optional<std::int64_t> until;
        if (period && period->months > 0) {
            // A renewal counts from the later of expiry and now: with ten days left, one month
            // ends a month after the old expiry. A new or changed plan starts now.
            const std::int64_t from = type == 2 ? std::max(expiredAt.value_or(now), now) : now;
            until = addMonths(from, period->months);
        }
        const bool renew = type == 2;
        // A renewal keeps the used traffic, other orders set it to zero. The allowance is replaced
        // by the plan's, not added to.
        m_db.query("UPDATE users SET plan_id = ?1, expired_at = ?2, transfer_enable = ?3, "
                   "u = CASE WHEN ?4 THEN u ELSE 0 END, d = CASE WHEN ?4 THEN d ELSE 0 END, updated_at = ?5 "
                   "WHERE id = ?6")
            .bind(plan, until, transfer, renew ? 1 : 0, now, user)
            .run();
    }
    transaction.commit();
    say("order " + tradeNo + " paid");
}

// Shows the payment page on GET and completes the order on POST. No sign-in is involved; the token
// from the checkout link is what admits the visitor. It arrives in the query on GET and in the
// form body on POST.
Response Panel::payPage(const Request &request, const std::string &tradeNo)
{
    const std::string token = request.method == "POST"
        ? parseUrlEncoded(request.body)["token"]
        : (request.query.count("token") ? request.query.at("token") : "");
    auto &order = m_db.query(
        "SELECT o.id, o.pay_token, o.status, o.total_amount, o.handling_amount, p.name, o.period "
        "FROM orders o JOIN plans p ON p.id = o.plan_id WHERE o.trade_no = ?1");
    const bool found = order.bind(tradeNo).step();
    const std::string expected = found ? order.text(1) : std::string(32, '\0');
    // The sizes must be compared first, since CRYPTO_memcmp reads the same number of bytes from
    // both texts. Its running time does not depend on where they differ. An unknown order and a
    // wrong token get the same page, so the answer does not tell which orders exist.
    if (!found || token.size() != expected.size()
        || CRYPTO_memcmp(token.data(), expected.data(), expected.size()) != 0) {
        return html(404, page("Payment not found", "<p>This payment link is not valid.</p>"));
    }
    const std::int64_t id = order.integer(0);
    const std::int64_t status = order.integer(2);
    // The amount shown includes the handling fee that checkout stored; null means there is none.
    const std::int64_t amount = order.integer(3) + order.nullableInteger(4).value_or(0);
    // Amounts are whole cents, and the extra zero keeps two decimals: 1205 is shown as 12.05.
    const std::string summary = "<p>Order " + htmlEscape(tradeNo) + ": " + htmlEscape(order.text(5)) + " ("
        + htmlEscape(order.text(6)) + ")</p><p>Amount: " + std::to_string(amount / 100) + "."
        + (amount % 100 < 10 ? "0" : "") + std::to_string(amount % 100) + "</p>";
    order.reset();
    // Comes before the POST branch, so sending the form again after payment shows this page and
    // does not complete the order a second time.
    if (status != 0) {
        return html(200, page(status == 2 ? "Order cancelled" : "Already paid", summary));
    }
    if (request.method == "POST") {
        completeOrder(id, now());
        return html(200, page("Payment received", summary + "<p>You can return to the app.</p>"));
    }
    if (request.method != "GET") {
        return html(405, page("Method not allowed", ""));
    }
    // The form has no action and posts to its own address. The token goes into a hidden field
    // because the POST branch looks for it in the body.
    return html(200,
        page("Stand-in payment",
            summary + "<form method=\"post\"><input type=\"hidden\" name=\"token\" value=\""
                + htmlEscape(token) + "\"><button type=\"submit\">Pay</button></form>"));
}

// Registers the shop's handlers, which carry an order through its states. Saving creates it with
// status 0 and holds balance and coupon. Checkout completes it at once when nothing is left to
// pay, or else returns a link to payPage, which completes it with status 3. Cancelling an open
// order sets status 2 and gives back what was held.
void Panel::addCommerceRoutes()
{
    const std::string api = "/api/v1";
    add("GET", api + "/user/plan/fetch", true, BodyRule::None, [this](Call &call) {
        Json plans = Json::array();
        for (Json &row : m_db.query("SELECT * FROM plans WHERE show = 1 ORDER BY sort, id").bind().rows()) {
            plans.push_back(planView(std::move(row), call.now));
        }
        return ok(plans);
    });

    add("GET", api + "/user/order/fetch", true, BodyRule::None, [this](Call &call) {
        Json orders = Json::array();
        // The id settles the order of rows created in the same second.
        auto &order = m_db.query("SELECT " + kOrderColumns
            + " FROM orders o WHERE o.user_id = ?1 ORDER BY o.created_at DESC, o.id DESC");
        for (order.bind(call.user()); order.step();) {
            orders.push_back(orderWithPlan(*this, order, call.now));
        }
        return ok(orders);
    });

    add("GET", api + "/user/order/detail", true, BodyRule::None, [this](Call &call) {
        const auto tradeNo = call.request.query.find("trade_no");
        if (tradeNo == call.request.query.end() || tradeNo->second.empty()) {
            throw ApiError(422, "参数 trade_no 不能为空", "trade_no");
        }
        // The user is part of the condition, so someone else's order looks like one that does not
        // exist.
        auto &order = m_db.query(
            "SELECT " + kOrderColumns + " FROM orders o WHERE o.trade_no = ?1 AND o.user_id = ?2");
        if (!order.bind(tradeNo->second, call.user()).step()) {
            throw ApiError(400, "订单不存在");
        }
        Json data = orderWithPlan(*this, order, call.now);
        data["try_out_plan_id"] = nullptr;
        data["surplus_orders"] = Json::array();
        return ok(data);
    });

    add("POST", api + "/user/order/save", true, BodyRule::JsonObject, [this](Call &call) {
        const std::string periodKey = call.text("period");
        const std::int64_t planId = call.integer("plan_id");
        const Period *period = periodNamed(periodKey);
        // A column name cannot be bound as a parameter, so it is spliced in, but only from
        // kPeriods and not from the request. An unknown period selects NULL, which keeps the query
        // valid and lets the plan be judged first.
        auto &plan = m_db.query("SELECT show, capacity_limit, " + std::string(period ? period->key : "NULL")
            + " FROM plans WHERE id = ?1");
        if (!plan.bind(planId).step() || plan.integer(0) == 0) {
            throw ApiError(400, "该订阅已售罄，请更换其他订阅");
        }
        // A null price means the plan is not sold for this period.
        if (!period || plan.isNull(2)) {
            throw ApiError(400, "该订阅周期无法进行购买，请选择其他周期");
        }
        // Prices are kept as real numbers; an order is charged in whole cents.
        const std::int64_t price = std::llround(plan.real(2));
        const auto capacity = plan.nullableInteger(1);
        plan.reset();
        // A user may have one open order at a time; it must be paid or cancelled before the next.
        if (m_db.query("SELECT 1 FROM orders WHERE user_id = ?1 AND status IN (0, 1)")
                .bind(call.user())
                .step()) {
            throw ApiError(400, "您有未付款或开通中的订单，请稍后再试或将其取消");
        }
        auto &user = m_db.query("SELECT plan_id, expired_at, balance FROM users WHERE id = ?1");
        user.bind(call.user()).step();
        const auto currentPlan = user.nullableInteger(0);
        const auto expiredAt = user.nullableInteger(1);
        const std::int64_t balance = user.integer(2);
        user.reset();
        // A plan without an expiry counts as active for good; one that expires exactly now does
        // not.
        const bool active = currentPlan && (!expiredAt || *expiredAt > call.now);
        // The types are 1 for a new plan, 2 for a renewal, 3 for a change of plan and 4 for a
        // traffic reset. completeOrder treats 2 and 4 specially and handles 1 and 3 alike.
        int type = 1;
        if (periodKey == "reset_price") {
            if (!active || *currentPlan != planId) {
                throw ApiError(400, "订阅已过期或无有效订阅，无法购买重置包");
            }
            type = 4;
        } else if (active && *currentPlan == planId) {
            type = 2;
        } else if (active) {
            type = 3;
        }
        // Renewals and resets are exempt because their buyer already holds one of the places.
        // Users whose plan has expired do not take one.
        if (capacity && type != 2 && type != 4) {
            auto &count = m_db.query("SELECT COUNT(*) FROM users WHERE plan_id = ?1 AND "
                                     "(expired_at IS NULL OR expired_at > ?2)");
            count.bind(planId, call.now).step();
            if (count.integer(0) >= *capacity) {
                throw ApiError(400, "当前商品已售罄");
            }
        }
        std::optional<std::int64_t> couponId;
        std::int64_t discount = 0;
        if (const auto code = call.optionalText("coupon_code"); code && !code->empty()) {
            const Json coupon = checkCoupon(m_db, *code, planId, call.now);
            couponId = coupon["id"].get<std::int64_t>();
            discount = discountOf(coupon, price);
        }
        // The balance is used without asking, up to what the coupon leaves. For a price of 2000
        // and a discount of 500, a balance of 800 leaves 700 to pay; a balance of 1800 gives 1500
        // and leaves 0.
        const std::int64_t balanceUsed = std::min(balance, price - discount);
        const std::string tradeNo = tradeNumber(call.now);
        Database::Transaction transaction(m_db);
        // total_amount is what remains to be paid. The balance part is stored on its own so that
        // cancelling knows how much to return.
        m_db.query("INSERT INTO orders(trade_no, pay_token, user_id, plan_id, coupon_id, type, period, "
                   "total_amount, discount_amount, balance_amount, created_at, updated_at) "
                   "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)")
            .bind(tradeNo, hexOf(randomBytes(16)), call.user(), planId, couponId, type, periodKey,
                price - discount - balanceUsed, discount > 0 ? std::optional(discount) : std::nullopt,
                balanceUsed > 0 ? std::optional(balanceUsed) : std::nullopt, call.now)
            .run();
        // In the same transaction as the insert, so balance and coupon are taken only along with
        // the order.
        holdForOrder(m_db, call.user(), balanceUsed, couponId, true);
        transaction.commit();
        return ok(tradeNo);
    });

    add("POST", api + "/user/order/checkout", true, BodyRule::JsonObject, [this](Call &call) {
        if (!xboard()) {
            const std::string origin = call.request.header("origin");
            if (origin.empty() || origin != "http://" + call.request.header("host")) {
                throw ApiError(403, "请求来源不正确");
            }
        }
        const std::string tradeNo = call.text("trade_no");
        const auto method = call.body.find("method");
        std::int64_t methodId = 0;
        // The method may be a number or a text of digits. At most nine digits are let through, so
        // stoll can neither overflow nor fail.
        if (method != call.body.end() && method->is_number_integer()) {
            methodId = method->get<std::int64_t>();
        } else if (method != call.body.end() && method->is_string() && !method->get<std::string>().empty()
            && method->get<std::string>().find_first_not_of("0123456789") == std::string::npos
            && method->get<std::string>().size() < 10) {
            methodId = std::stoll(method->get<std::string>());
        } else {
            throw ApiError(422, "参数 method 必须是支付方式的编号", "method");
        }
        auto &order
            = m_db.query("SELECT id, total_amount, status FROM orders WHERE trade_no = ?1 AND user_id = ?2");
        if (!order.bind(tradeNo, call.user()).step() || order.integer(2) != 0) {
            throw ApiError(400, "订单不存在或已支付");
        }
        const std::int64_t id = order.integer(0);
        const std::int64_t total = order.integer(1);
        order.reset();
        // Discount and balance have covered the price, so no payment method is looked up and type
        // -1 takes the place of a link.
        if (total == 0) {
            completeOrder(id, call.now);
            return okWithExtra(true, Json {{"type", -1}});
        }
        auto &payment
            = m_db.query("SELECT handling_fee_fixed, handling_fee_percent, answer FROM payment_methods "
                         "WHERE id = ?1 AND enable = 1");
        if (!payment.bind(methodId).step()) {
            throw ApiError(400, "支付方式不可用");
        }
        // The percentage is rounded to the nearest cent: 2.5 percent of 1999 is 49.975, and adding
        // 0.5 before cutting gives 50. The fixed part is added to that.
        const std::int64_t fee = payment.nullableInteger(0).value_or(0)
            + static_cast<std::int64_t>(static_cast<double>(total) * payment.real(1) / 100.0 + 0.5);
        const bool qr = payment.text(2) == "qr";
        payment.reset();
        auto &token = m_db.query("SELECT pay_token FROM orders WHERE id = ?1");
        token.bind(id).step();
        const std::string link = origin() + "/pay/" + tradeNo + "?token=" + token.text(0);
        token.reset();
        // Checkout can be repeated while the order is open; method and fee are then overwritten,
        // and a zero fee is stored as null.
        m_db.query("UPDATE orders SET payment_id = ?1, handling_amount = ?2, updated_at = ?3 WHERE id = ?4")
            .bind(methodId, fee > 0 ? std::optional(fee) : std::nullopt, call.now, id)
            .run();
        return okWithExtra(link, Json {{"type", qr ? 0 : 1}});
    });

    add("GET", api + "/user/order/check", true, BodyRule::None, [this](Call &call) {
        const auto tradeNo = call.request.query.find("trade_no");
        auto &order = m_db.query("SELECT status FROM orders WHERE trade_no = ?1 AND user_id = ?2");
        // The parameter is tested first, because the iterator must not be read when it is missing.
        if (tradeNo == call.request.query.end() || !order.bind(tradeNo->second, call.user()).step()) {
            throw ApiError(400, "订单不存在");
        }
        return ok(order.integer(0));
    });

    add("POST", api + "/user/order/cancel", true, BodyRule::FormOnV2board, [this](Call &call) {
        const std::string tradeNo = call.text("trade_no");
        auto &order = m_db.query("SELECT id, status, balance_amount, coupon_id FROM orders "
                                 "WHERE trade_no = ?1 AND user_id = ?2");
        if (!order.bind(tradeNo, call.user()).step()) {
            throw ApiError(400, "订单不存在");
        }
        // Only an open order still holds something to give back; a paid or already cancelled one
        // is refused, so nothing is returned twice.
        if (order.integer(1) != 0) {
            throw ApiError(400, "只可以取消待支付订单");
        }
        const std::int64_t id = order.integer(0);
        const std::int64_t refund = order.nullableInteger(2).value_or(0);
        const auto coupon = order.nullableInteger(3);
        order.reset();
        Database::Transaction transaction(m_db);
        m_db.query("UPDATE orders SET status = 2, updated_at = ?1 WHERE id = ?2").bind(call.now, id).run();
        // Returns balance and coupon use in the same transaction that cancels the order.
        holdForOrder(m_db, call.user(), refund, coupon, false);
        transaction.commit();
        return ok(true);
    });

    add("GET", api + "/user/order/getPaymentMethod", true, BodyRule::None, [this](Call &) {
        // Uses the same enable filter as checkout, so the listed methods are the ones it accepts.
        return ok(m_db.query("SELECT id, name, payment, icon, handling_fee_fixed, handling_fee_percent "
                             "FROM payment_methods WHERE enable = 1 ORDER BY id")
                      .bind()
                      .rows());
    });

    add("POST", api + "/user/coupon/check", true, BodyRule::JsonObject, [this](Call &call) {
        // Reserves nothing; saving an order runs the same check again and only then takes a use.
        return ok(checkCoupon(m_db, call.text("code"), call.integer("plan_id"), call.now));
    });
}

} // namespace vantrel::panel
