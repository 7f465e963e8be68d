/*
 * Turns a purchase selection into the amounts shown before and after an order exists, and picks
 * the payment methods to offer for it. The period's price is looked up first, the coupon's
 * discount is worked out from it, and the balance is taken off last. The confirm summary runs
 * forwards from the price to the amount due, while the checkout summary starts from the order's
 * own amounts where it has them and splits the difference.
 */
#include "panel/state/PurchaseAmounts.h"

#include "panel/records/PanelValues.h"

#include <algorithm>
#include <cmath>

namespace vantrel::panel {
namespace {

// A negative upper bound is raised to 0, because std::clamp is undefined when the low bound lies
// above the high one.
qint64 clampAmount(qint64 value, qint64 high)
{
    return std::clamp<qint64>(value, 0, std::max<qint64>(high, 0));
}

qint64 roundedCents(double value)
{
    // Far beyond any price; keeps llround defined for absurd coupon values.
    constexpr double kLimit = 9.0e15;
    // Clamping cannot bring NaN into range, so values that are not finite leave here as 0 before
    // llround sees them.
    if (!std::isfinite(value)) {
        return 0;
    }
    return std::llround(std::clamp(value, -kLimit, kLimit));
}

} // namespace

PricingOptions pricingOptions(const Plan &plan, const std::optional<QString> &preferredPeriod)
{
    PricingOptions options;
    // A reset purchase offers its own entry or nothing: without a reset price the list stays empty
    // and does not fall back to the periods.
    if (preferredPeriod == kResetPricePeriod) {
        if (plan.resetPrice) {
            options.emplace_back(kResetPricePeriod, *plan.resetPrice);
        }
        return options;
    }
    // The array order is the order offered. The entries point into `plan`, so they are good only
    // during this call.
    const std::pair<const char *, const std::optional<qint64> *> prices[] = {
        {"month_price", &plan.monthPrice},
        {"quarter_price", &plan.quarterPrice},
        {"half_year_price", &plan.halfYearPrice},
        {"year_price", &plan.yearPrice},
        {"two_year_price", &plan.twoYearPrice},
        {"three_year_price", &plan.threeYearPrice},
        {"onetime_price", &plan.onetimePrice},
    };
    for (const auto &[key, price] : prices) {
        if (price->has_value()) {
            options.emplace_back(QString::fromLatin1(key), **price);
        }
    }
    return options;
}

std::optional<qint64> selectedPrice(const PurchaseSelection &purchase)
{
    if (!purchase.selectedPeriod) {
        return std::nullopt;
    }
    // The period is looked up among the entries on offer, so "month_price" gives no price while
    // the preferred period is "reset_price".
    for (const auto &[key, price] : pricingOptions(purchase.plan, purchase.preferredPeriod)) {
        if (key == *purchase.selectedPeriod) {
            return price;
        }
    }
    return std::nullopt;
}

qint64 discountAmount(const PurchaseSelection &purchase)
{
    const std::optional<qint64> price = selectedPrice(purchase);
    // The object test has to precede value(), which throws on JSON that is not an object.
    if (!purchase.coupon || !price || !purchase.coupon->is_object()) {
        return 0;
    }
    const Json &coupon = *purchase.coupon;
    const Json type = coupon.value("type", Json());
    const Json value = coupon.value("value", Json());
    switch (panelToInt(type)) {
    case 1:
        // A fixed amount may exceed the price; finalPrice and the summaries bound it.
        return panelToInt(value, true);
    case 2:
        // Multiplied first, so that 10 % of 1995 is exactly 199.5 before rounding.
        return roundedCents(panelToNum(value, true) * static_cast<double>(*price) / 100.0);
    default:
        return 0;
    }
}

qint64 finalPrice(const PurchaseSelection &purchase)
{
    const std::optional<qint64> price = selectedPrice(purchase);
    if (!price) {
        return 0;
    }
    // A discount of 3000 on a price of 2000 gives 0, not -1000.
    return std::max<qint64>(*price - discountAmount(purchase), 0);
}

qint64 estimateActualAmount(const PurchaseSelection &purchase)
{
    const qint64 price = finalPrice(purchase);
    // A balance of 500 against 2000 leaves 1500; one of 5000 leaves 0.
    return price - std::min(purchase.balance, price);
}

OrderAmountSummary buildConfirmAmountSummary(const PurchaseSelection &purchase)
{
    OrderAmountSummary summary;
    // Each figure is bounded by what the one before left over, so the parts add up to the price:
    // 2000 with a discount of 500 and a balance of 1000 leaves 500 to pay.
    summary.productPrice = clampAmount(selectedPrice(purchase).value_or(0), kMaxOrderAmount);
    summary.discount = clampAmount(discountAmount(purchase), summary.productPrice);
    const qint64 afterDiscount = clampAmount(summary.productPrice - summary.discount, summary.productPrice);
    summary.balanceDeduction = clampAmount(purchase.balance, afterDiscount);
    summary.amountToPay = clampAmount(afterDiscount - summary.balanceDeduction, afterDiscount);
    return summary;
}

OrderAmountSummary buildCheckoutAmountSummary(const PurchaseSelection &purchase)
{
    const std::optional<Order> &order = purchase.order;
    OrderAmountSummary summary;
    // The two order amounts may be missing separately, and each then falls back to its own
    // estimate.
    const std::optional<qint64> actual = order ? order->actualAmount : std::nullopt;
    const std::optional<qint64> total = order ? order->totalAmount : std::nullopt;
    summary.amountToPay = clampAmount(actual.value_or(estimateActualAmount(purchase)), kMaxOrderAmount);
    summary.productPrice = clampAmount(total.value_or(selectedPrice(purchase).value_or(0)), kMaxOrderAmount);
    // The whole reduction goes to the coupon first and the rest to the balance: 2000 with 700 to
    // pay is a reduction of 1300, which a discount of 500 splits into 500 and 800.
    const qint64 reduction = clampAmount(summary.productPrice - summary.amountToPay, summary.productPrice);
    summary.discount = clampAmount(discountAmount(purchase), reduction);
    summary.balanceDeduction = clampAmount(reduction - summary.discount, reduction);
    return summary;
}

bool isBalanceMethod(const PaymentMethod &method)
{
    if (method.id <= 0) {
        return true;
    }
    const QString payment = method.payment.toLower();
    if (payment.contains(QLatin1String("balance")) || payment.contains(QLatin1String("wallet"))) {
        return true;
    }
    const QString name = method.name.toLower();
    return name.contains(QStringLiteral("余额")) || name.contains(QLatin1String("balance"))
        || name.contains(QLatin1String("wallet"));
}

QList<PaymentMethod> filterPaymentMethodsForOrder(
    const PurchaseSelection &purchase, const QList<PaymentMethod> &methods)
{
    const std::optional<qint64> actual = purchase.order ? purchase.order->actualAmount : std::nullopt;
    const qint64 amount = actual.value_or(estimateActualAmount(purchase));
    if (amount < 1) {
        return methods;
    }
    QList<PaymentMethod> offered;
    std::copy_if(methods.begin(), methods.end(), std::back_inserter(offered),
        [](const PaymentMethod &method) { return !isBalanceMethod(method); });
    return offered.isEmpty() ? methods : offered;
}

} // namespace vantrel::panel
