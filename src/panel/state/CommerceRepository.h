#pragma once

#include "panel/records/PanelRecords.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace vantrel::panel {

class BaseApi;
class UserNotifier;

// The screens' one way to plans and orders: each operation takes the account's ready API and
// forwards to one panel endpoint. In offline mode, or while no API host is known, every operation
// fails before any request is made; panel errors pass through unchanged.
class CommerceRepository final {
public:
    explicit CommerceRepository(UserNotifier &user);

    QCoro::Task<QList<Plan>> fetchPlans();
    QCoro::Task<QList<PaymentMethod>> getPaymentMethods();
    // The trade number of the new order. Without a coupon code none is sent.
    QCoro::Task<QString> saveOrder(std::optional<QString> couponCode, QString period, qint64 planId);
    QCoro::Task<Json> checkoutOrder(QString method, QString tradeNo);
    QCoro::Task<Order> getOrderDetail(QString tradeNo);
    QCoro::Task<QList<Order>> fetchOrders();
    QCoro::Task<qint64> checkOrderStatus(QString tradeNo);
    QCoro::Task<void> cancelOrder(QString tradeNo);
    // The coupon object; empty when the panel sends none.
    QCoro::Task<Json> verifyCoupon(QString code, qint64 planId);

private:
    QCoro::Task<std::shared_ptr<BaseApi>> requireApi();

    UserNotifier &m_user;
};

} // namespace vantrel::panel
