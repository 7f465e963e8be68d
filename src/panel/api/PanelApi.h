#pragma once

#include "async/Clock.h"
#include "panel/api/BaseApi.h"
#include "panel/records/AppConfig.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace vantrel::panel {

// A panel answer that is not what every operation expects (not a JSON object,
// a "message" that is not a text). Not an ApiException: it is a fault of the
// panel, not something to show as the panel's word.
class PanelFormatError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The client of one panel (base URL and kind). Requests go direct, or through
// the SOCKS5 proxy set with setProxyUrl; a request that fails for a network
// reason is sent once more through the fallback proxy with shorter limits.
class PanelApi final : public BaseApi {
public:
    static constexpr async::Duration kTimeout = std::chrono::seconds(15);
    static constexpr async::Duration kRetryTimeout = std::chrono::seconds(6);

    PanelApi(async::Clock &clock, QString baseUrl, PanelType kind, QString userAgent);
    ~PanelApi() override;
    PanelApi(const PanelApi &) = delete;
    PanelApi &operator=(const PanelApi &) = delete;

    const QString &baseUrl() const { return m_baseUrl; }
    PanelType kind() const { return m_kind; }

    // Sent unchanged as "Authorization"; none stops sending it.
    void setAuthData(std::optional<QString> authData);
    // Until the first change every request follows the process-wide route;
    // after it each goes through a client of its own, tunnelled or direct.
    void setProxyUrl(std::optional<QString> proxyUrl);
    void setFallbackProxyUrl(std::optional<QString> proxyUrl);
    const std::optional<QString> &proxyUrl() const { return m_proxyUrl; }
    const std::optional<QString> &fallbackProxyUrl() const { return m_fallbackProxyUrl; }
    // Whether support answered the ticket last, read as this panel's kind means it.
    bool answeredBySupport(const Ticket &ticket) const;

    QCoro::Task<LoginResult> login(QString email, QString password) override;
    QCoro::Task<LoginResult> registerAccount(
        QString email, QString emailCode, QString inviteCode, QString password) override;
    QCoro::Task<> sendEmailVerify(QString email, bool forPasswordReset) override;
    QCoro::Task<> resetPassword(QString email, QString emailCode, QString password) override;
    QCoro::Task<GuestConfig> getCommConfig() override;
    QCoro::Task<Json> getUserInfo() override;
    QCoro::Task<UserSubscribe> getSubscribe() override;
    QCoro::Task<> changePassword(QString newPassword, QString oldPassword) override;
    QCoro::Task<Json> redeemGiftCard(QString code) override;
    QCoro::Task<QList<UserNotice>> getNotice() override;
    QCoro::Task<UserCommConfig> getUserCommConfig() override;
    QCoro::Task<InviteData> fetchInviteCodes() override;
    QCoro::Task<> generateInviteCode() override;
    QCoro::Task<> withdraw(QString account, QString method) override;
    QCoro::Task<> transfer(qint64 amountInCents) override;
    QCoro::Task<QList<TrafficLog>> getTrafficLogs() override;
    QCoro::Task<QList<Plan>> fetchPlans() override;
    QCoro::Task<QList<Order>> fetchOrders() override;
    QCoro::Task<Order> getOrderDetail(QString tradeNo) override;
    QCoro::Task<QString> saveOrder(QString couponCode, QString period, qint64 planId) override;
    QCoro::Task<Json> checkoutOrder(QString method, QString tradeNo) override;
    QCoro::Task<qint64> checkOrderStatus(QString tradeNo) override;
    QCoro::Task<> cancelOrder(QString tradeNo) override;
    QCoro::Task<QList<PaymentMethod>> getPaymentMethods() override;
    QCoro::Task<Json> verifyCoupon(QString code, qint64 planId) override;
    QCoro::Task<QList<Ticket>> fetchTickets() override;
    QCoro::Task<Ticket> getTicketDetail(qint64 ticketId) override;
    QCoro::Task<> saveTicket(qint64 level, QString message, QString subject) override;
    QCoro::Task<> replyTicket(qint64 ticketId, QString message) override;

    enum class Encoding { none, json, form };
    struct Call {
        QByteArray verb = "GET";
        QString path;
        Encoding encoding = Encoding::none;
        // Members in the order they are written.
        Json body = Json::object();
        std::vector<std::pair<QString, QString>> query = {};
        std::vector<std::pair<QByteArray, QByteArray>> headers = {};
        async::Duration connectTimeout = kTimeout;
        async::Duration receiveTimeout = kTimeout;
        // Set on the copy sent through the fallback proxy, so it is not
        // retried again.
        bool proxyRetried = false;
    };

    // The decoded answer of a 2xx status; any failure as an ApiException.
    QCoro::Task<Json> request(Call call);

private:
    // Each request holds its client, so replacing the route never cuts off a
    // request that is under way.
    QCoro::Task<Json> send(std::shared_ptr<QNetworkAccessManager> network, Call call);
    QCoro::Task<Json> sendWithRetry(Call call);
    QUrl urlFor(const Call &call) const;
    QCoro::Task<Json> dataOf(Call call);
    QCoro::Task<> discard(Call call);
    template <typename Record> QCoro::Task<QList<Record>> listOf(QString path);
    Encoding kindEncoding() const;

    async::Clock &m_clock;
    QString m_baseUrl;
    PanelType m_kind;
    QByteArray m_userAgent;
    std::optional<QByteArray> m_authData;
    std::optional<QString> m_proxyUrl;
    std::optional<QString> m_fallbackProxyUrl;
    // None while the proxy URL yields no usable endpoint; m_proxyError then says why.
    std::shared_ptr<QNetworkAccessManager> m_network;
    std::optional<QString> m_proxyError;
};

// A new client of the network stack outside the process-wide route,
// tunnelled through the SOCKS5 endpoint of the URL, or direct when there is
// no URL or it yields no endpoint. An endpoint that names a host throws
// PanelProxyHttpClientFactory::EndpointError.
std::shared_ptr<QNetworkAccessManager> createPanelClient(const std::optional<QString> &proxyUrl);

// scheme://host[:port], the port only when it is not the scheme's default;
// an IPv6 host in brackets.
QString originOf(const QUrl &url);

// reply_status means opposite things on the two kinds: v2board sends 0 once
// support has answered, xboard 1.
bool ticketAnsweredBySupport(PanelType kind, qint64 replyStatus);

} // namespace vantrel::panel
