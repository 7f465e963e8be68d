/*
 * Forwards plan, order, payment and coupon calls to the panel API. Each call first awaits
 * requireApi, which asks the account for a ready API and throws when there is none, then awaits
 * one API call. No answers are kept between calls, and errors pass to the caller.
 */
#include "panel/state/CommerceRepository.h"

#include "panel/api/BaseApi.h"
#include "panel/records/PanelErrors.h"
#include "panel/state/UserNotifier.h"

namespace vantrel::panel {

// Only a reference is kept, so the notifier must outlive the repository and its running calls.
CommerceRepository::CommerceRepository(UserNotifier &user)
    : m_user(user)
{
}

// Asks the notifier anew each time instead of storing the pointer. Null becomes an exception here,
// so the other methods use the result without a test.
QCoro::Task<std::shared_ptr<BaseApi>> CommerceRepository::requireApi()
{
    auto preparing = m_user.getReadyApi();
    std::shared_ptr<BaseApi> ready = co_await preparing;
    if (!ready) {
        throw PanelApiUnavailableException();
    }
    co_return ready;
}

QCoro::Task<QList<Plan>> CommerceRepository::fetchPlans()
{
    auto preparing = requireApi();
    // The shared pointer in the coroutine's frame keeps the API object alive until the answer
    // arrives, even if the account lets go of it meanwhile. The methods below rely on the same.
    const std::shared_ptr<BaseApi> api = co_await preparing;
    auto calling = api->fetchPlans();
    QList<Plan> plans = co_await calling;
    co_return plans;
}

QCoro::Task<QList<PaymentMethod>> CommerceRepository::getPaymentMethods()
{
    auto preparing = requireApi();
    const std::shared_ptr<BaseApi> api = co_await preparing;
    auto calling = api->getPaymentMethods();
    QList<PaymentMethod> methods = co_await calling;
    co_return methods;
}

QCoro::Task<QString> CommerceRepository::saveOrder(
    std::optional<QString> couponCode, QString period, qint64 planId)
{
    auto preparing = requireApi();
    const std::shared_ptr<BaseApi> api = co_await preparing;
    // No coupon is passed on as a null QString, which also tests as empty.
    auto calling = api->saveOrder(couponCode.value_or(QString()), period, planId);
    QString tradeNo = co_await calling;
    co_return tradeNo;
}

QCoro::Task<Json> CommerceRepository::checkoutOrder(QString method, QString tradeNo)
{
    auto preparing = requireApi();
    const std::shared_ptr<BaseApi> api = co_await preparing;
    auto calling = api->checkoutOrder(method, tradeNo);
    Json answer = co_await calling;
    // Returned as received; parseCheckoutResult makes sense of its shape.
    co_return answer;
}

QCoro::Task<Order> CommerceRepository::getOrderDetail(QString tradeNo)
{
    auto preparing = requireApi();
    const std::shared_ptr<BaseApi> api = co_await preparing;
    auto calling = api->getOrderDetail(tradeNo);
    Order order = co_await calling;
    co_return order;
}

QCoro::Task<QList<Order>> CommerceRepository::fetchOrders()
{
    auto preparing = requireApi();
    const std::shared_ptr<BaseApi> api = co_await preparing;
    auto calling = api->fetchOrders();
    QList<Order> orders = co_await calling;
    co_return orders;
}

QCoro::Task<qint64> CommerceRepository::checkOrderStatus(QString tradeNo)
{
    auto preparing = requireApi();
    const std::shared_ptr<BaseApi> api = co_await preparing;
    auto calling = api->checkOrderStatus(tradeNo);
    const qint64 status = co_await calling;
    // The raw number, which panelOrderCheckStatusOf sorts into paid, cancelled or open.
    co_return status;
}

QCoro::Task<void> CommerceRepository::cancelOrder(QString tradeNo)
{
    auto preparing = requireApi();
    const std::shared_ptr<BaseApi> api = co_await preparing;
    auto cancelOrderCall = api->cancelOrder(tradeNo);
    co_await cancelOrderCall;
}

QCoro::Task<Json> CommerceRepository::verifyCoupon(QString code, qint64 planId)
{
    auto preparing = requireApi();
    const std::shared_ptr<BaseApi> api = co_await preparing;
    auto calling = api->verifyCoupon(code, planId);
    Json coupon = co_await calling;
    // Null, arrays and plain values become an empty object, so callers can look up keys without
    // checking the type first.
    co_return coupon.is_object() ? coupon : Json::object();
}

} // namespace vantrel::panel
