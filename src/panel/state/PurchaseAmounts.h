#pragma once

#include "panel/records/PanelRecords.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vantrel::panel {

// Every amount here is in cents.
inline constexpr qint64 kMaxOrderAmount = 2147483648LL;

// The period keys the panel's order creation takes, with their prices, in the order offered.
using PricingOptions = std::vector<std::pair<QString, qint64>>;

// A purchase as the sheet holds it; the amounts below are computed from it each time.
struct PurchaseSelection {
    Plan plan;
    // "reset_price" sells a traffic reset instead of a period.
    std::optional<QString> preferredPeriod;
    std::optional<QString> selectedPeriod;
    // The panel's coupon check answer, read for "type" and "value".
    std::optional<Json> coupon;
    qint64 balance = 0;
    std::optional<Order> order;
};

struct OrderAmountSummary {
    qint64 productPrice = 0;
    qint64 discount = 0;
    qint64 balanceDeduction = 0;
    qint64 amountToPay = 0;
    bool operator==(const OrderAmountSummary &) const = default;
};

inline const QString kResetPricePeriod = QStringLiteral("reset_price");

PricingOptions pricingOptions(const Plan &plan, const std::optional<QString> &preferredPeriod);
std::optional<qint64> selectedPrice(const PurchaseSelection &purchase);
// Fixed coupons (type 1) in cents, separators allowed; percentages (type 2) rounded half away
// from zero; anything else, or no period, is no discount.
qint64 discountAmount(const PurchaseSelection &purchase);
qint64 finalPrice(const PurchaseSelection &purchase);
qint64 estimateActualAmount(const PurchaseSelection &purchase);
OrderAmountSummary buildConfirmAmountSummary(const PurchaseSelection &purchase);
OrderAmountSummary buildCheckoutAmountSummary(const PurchaseSelection &purchase);

// Id 0 or below, a "balance"/"wallet" payment, or a name that says so.
bool isBalanceMethod(const PaymentMethod &method);
// Balance methods are hidden while something is left to pay, unless nothing else remains.
QList<PaymentMethod> filterPaymentMethodsForOrder(
    const PurchaseSelection &purchase, const QList<PaymentMethod> &methods);

} // namespace vantrel::panel
