#pragma once

#include "panel/records/PanelRecords.h"

#include <QList>
#include <QString>

#include <QCoroTask>

namespace vantrel::panel {

// One operation per endpoint of the provider panel. Every failure reaches the
// caller as an ApiException, except where an operation says otherwise.
class BaseApi {
public:
    virtual ~BaseApi() = default;

    virtual QCoro::Task<LoginResult> login(QString email, QString password) = 0;
    virtual QCoro::Task<LoginResult> registerAccount(
        QString email, QString emailCode, QString inviteCode, QString password)
        = 0;
    virtual QCoro::Task<> sendEmailVerify(QString email, bool forPasswordReset) = 0;
    virtual QCoro::Task<> resetPassword(QString email, QString emailCode, QString password) = 0;
    // Never fails: any failure gives the default configuration.
    virtual QCoro::Task<GuestConfig> getCommConfig() = 0;
    virtual QCoro::Task<Json> getUserInfo() = 0;
    virtual QCoro::Task<UserSubscribe> getSubscribe() = 0;
    virtual QCoro::Task<> changePassword(QString newPassword, QString oldPassword) = 0;
    virtual QCoro::Task<Json> redeemGiftCard(QString code) = 0;
    virtual QCoro::Task<QList<UserNotice>> getNotice() = 0;
    virtual QCoro::Task<UserCommConfig> getUserCommConfig() = 0;
    virtual QCoro::Task<InviteData> fetchInviteCodes() = 0;
    virtual QCoro::Task<> generateInviteCode() = 0;
    virtual QCoro::Task<> withdraw(QString account, QString method) = 0;
    virtual QCoro::Task<> transfer(qint64 amountInCents) = 0;
    virtual QCoro::Task<QList<TrafficLog>> getTrafficLogs() = 0;
    virtual QCoro::Task<QList<Plan>> fetchPlans() = 0;
    virtual QCoro::Task<QList<Order>> fetchOrders() = 0;
    virtual QCoro::Task<Order> getOrderDetail(QString tradeNo) = 0;
    // The trade number of the new order.
    virtual QCoro::Task<QString> saveOrder(QString couponCode, QString period, qint64 planId) = 0;
    // The whole answer, uninterpreted: the purchase flow reads it.
    virtual QCoro::Task<Json> checkoutOrder(QString method, QString tradeNo) = 0;
    virtual QCoro::Task<qint64> checkOrderStatus(QString tradeNo) = 0;
    virtual QCoro::Task<> cancelOrder(QString tradeNo) = 0;
    virtual QCoro::Task<QList<PaymentMethod>> getPaymentMethods() = 0;
    virtual QCoro::Task<Json> verifyCoupon(QString code, qint64 planId) = 0;
    virtual QCoro::Task<QList<Ticket>> fetchTickets() = 0;
    virtual QCoro::Task<Ticket> getTicketDetail(qint64 ticketId) = 0;
    virtual QCoro::Task<> saveTicket(qint64 level, QString message, QString subject) = 0;
    virtual QCoro::Task<> replyTicket(qint64 ticketId, QString message) = 0;
};

} // namespace vantrel::panel
