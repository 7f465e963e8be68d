/*
 * Carries out the panel's operations over HTTP. An endpoint method fills a Call, which passes
 * through request and sendWithRetry down to send, in most cases by way of dataOf, which picks the
 * "data" member out of the answer. Failures climb the same way as PipelineFailure until request
 * turns them into an ApiException, after at most one more attempt over the fallback proxy. The
 * authorization, the main client and the proxy settings are shared by all calls, so the setters
 * affect the requests started after them.
 */
#include "panel/api/PanelApi.h"

#include "panel/net/PanelProxyHttpClientFactory.h"
#include "panel/records/PanelErrors.h"
#include "panel/records/PanelValues.h"
#include "platform/http/ProxyRule.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

#include <QCoroSignal>

namespace vantrel::panel {

using namespace Qt::StringLiterals;

namespace {

// The kind decides both whether a second attempt over the fallback proxy is allowed and which text
// the user sees.
enum class FailureKind { connectTimeout, receiveTimeout, connection, badCertificate, badStatus, cancelled };

// No panel answer comes near this; a larger one is cut off rather than held in memory.
constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

// A failure of the request pipeline, before it becomes an ApiException.
class PipelineFailure final : public std::exception {
public:
    FailureKind kind = FailureKind::connection;
    QString description;
    // Set only for badStatus, as is the body; the other kinds leave it at 0.
    int status = 0;
    Json body;

    const char *what() const noexcept override { return "panel request failed"; }

    // With a bad status the panel was reached and has answered, so another route is not tried.
    // Timeouts, connection and certificate failures may be due to the route.
    bool retryable() const { return kind != FailureKind::badStatus && kind != FailureKind::cancelled; }

    // The text and status the screens show. A "message" of another kind than
    // text is a fault of the panel and is not dressed up as its word.
    ApiException toApiException() const
    {
        switch (kind) {
        case FailureKind::connectTimeout:
        case FailureKind::receiveTimeout:
            return ApiException(u"请求超时，请检查网络连接"_s);
        case FailureKind::connection:
        case FailureKind::badCertificate:
        case FailureKind::cancelled:
            return ApiException(u"网络错误: "_s + (description.isEmpty() ? u"null"_s : description));
        case FailureKind::badStatus:
            break;
        }
        if (body.is_object()) {
            const auto message = body.find("message");
            if (message != body.end() && message->is_string()) {
                // The status goes along because callers branch on it: withdraw looks for 404 and
                // 405.
                return ApiException(values::text(*message), status);
            }
            if (message != body.end() && !message->is_null()) {
                throw PanelFormatError("The panel's error message is not a text");
            }
        }
        // Reached when the body is no object or its message is missing or null, as with a
        // gateway's HTML page: status 502 then gives the text with "502" at its end.
        return ApiException(u"请求失败: "_s + QString::number(status), status);
    }
};

// Keeps an absent text apart from a blank one, which becomes an empty text.
std::optional<QString> trimmed(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    return text->trimmed();
}

QByteArray formBody(const Json &body)
{
    QUrlQuery form;
    for (const auto &[key, value] : body.items()) {
        // A value without a text form is sent as an empty field; the key is still present.
        form.addQueryItem(QString::fromStdString(key), values::textForm(value).value_or(QString()));
    }
    // "+" inside a value must not read as a blank.
    return form.query(QUrl::FullyEncoded).replace(u'+', u"%2B"_s).toUtf8();
}

Json decodeAnswer(const QByteArray &bytes)
{
    // An empty body counts as null and not as broken JSON. dataOf still refuses it, since null is
    // no object.
    if (bytes.trimmed().isEmpty()) {
        return nullptr;
    }
    // The last argument turns parse exceptions off, so bad input comes back as a discarded value.
    Json decoded = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (decoded.is_discarded()) {
        // Not JSON: kept as the text it is.
        return QString::fromUtf8(bytes).toStdString();
    }
    return decoded;
}

// Network errors that leave no complete answer, even when a status line had
// arrived. The protocol errors are not among them: the network stack reports
// an answer of status 400 as one, and the panel's message is in its body.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    // Qt numbers network errors from 1 and proxy errors from 101. Content errors such as "not
    // found" start at 201 and can come with a body worth reading.
    return code >= 1 && code <= 199;
}

} // namespace

// A client with a fixed route. NoProxy is set first because a new manager would otherwise follow
// the application-wide proxy. An unusable proxy URL ends in an exception, which both callers
// catch.
std::shared_ptr<QNetworkAccessManager> createPanelClient(const std::optional<QString> &proxyUrl)
{
    auto network = std::make_shared<QNetworkAccessManager>();
    network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    PanelProxyHttpClientFactory::applyProxy(*network, proxyUrl);
    return network;
}

QString originOf(const QUrl &url)
{
    const QString host = url.host();
    QString origin = url.scheme() + u"://" + (host.contains(u':') ? u'[' + host + u']' : host);
    const int port = url.port();
    // The scheme's usual port is left out, as an Origin header requires: https with an explicit
    // 443 gives no port, http with 443 keeps it.
    const int standard = url.scheme() == u"https" ? 443 : url.scheme() == u"http" ? 80 : -1;
    if (port != -1 && port != standard) {
        origin += u':' + QString::number(port);
    }
    return origin;
}

PanelApi::PanelApi(async::Clock &clock, QString baseUrl, PanelType kind, QString userAgent)
    : m_clock(clock)
    , m_baseUrl(std::move(baseUrl))
    , m_kind(kind)
    , m_userAgent(userAgent.toUtf8())
    , m_network(std::make_shared<QNetworkAccessManager>())
{
    // The manager takes ownership of the factory. This route holds until setProxyUrl puts another
    // client in place.
    m_network->setProxyFactory(new platform::http::InstalledRuleFactory());
}

PanelApi::~PanelApi() = default;

void PanelApi::setAuthData(std::optional<QString> authData)
{
    // Without a value, send leaves the Authorization header out altogether.
    m_authData = authData ? std::optional(authData->toUtf8()) : std::nullopt;
}

void PanelApi::setProxyUrl(std::optional<QString> proxyUrl)
{
    const auto next = trimmed(proxyUrl);
    // An unchanged route keeps the present client and its open connections. The comparison uses
    // the trimmed text, so added blanks are no change.
    if (next == m_proxyUrl) {
        return;
    }
    m_proxyUrl = next;
    m_proxyError.reset();
    try {
        // Only the member is replaced. A request already under way holds its own reference to the
        // old client and finishes on it.
        m_network = createPanelClient(m_proxyUrl);
    } catch (const PanelProxyHttpClientFactory::EndpointError &error) {
        // Going direct instead would leave the route the caller asked for without a word; every
        // request fails until a usable proxy URL is set.
        m_network.reset();
        // Kept for send, which reports it as the reason when it finds no client.
        m_proxyError = QString::fromUtf8(error.what());
    }
}

void PanelApi::setFallbackProxyUrl(std::optional<QString> proxyUrl)
{
    const auto next = trimmed(proxyUrl);
    // A blank text counts as no fallback, which switches the second attempt off.
    m_fallbackProxyUrl = next && !next->isEmpty() ? next : std::nullopt;
}

QUrl PanelApi::urlFor(const Call &call) const
{
    QUrl url(m_baseUrl + call.path);
    if (!call.query.empty()) {
        // Every reserved character escaped: the panel reads a bare "+" as a blank.
        QByteArray query;
        for (const auto &[key, value] : call.query) {
            if (!query.isEmpty()) {
                query += '&';
            }
            // Key and value are escaped apart from each other, so an "&" or "=" inside a value
            // cannot split it: "a+b=c" becomes "a%2Bb%3Dc".
            query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    }
    return url;
}

// Makes one attempt and gives the decoded body of a 2xx answer; other outcomes are thrown. The
// client is taken by value because a reply belongs to its manager: if the last reference went away
// during the wait, the reply would be destroyed with it.
QCoro::Task<Json> PanelApi::send(std::shared_ptr<QNetworkAccessManager> network, Call call)
{
    if (!network) {
        PipelineFailure failure;
        // This kind is retryable, so sendWithRetry can still turn to the fallback proxy when the
        // main one is unusable.
        failure.kind = FailureKind::connection;
        failure.description = m_proxyError.value_or(u"no usable proxy"_s);
        throw failure;
    }
    QNetworkRequest wire(urlFor(call));
    // Follows redirects, but not from https down to http.
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    wire.setRawHeader("Accept", "application/json");
    if (m_authData) {
        wire.setRawHeader("Authorization", *m_authData);
    }
    wire.setRawHeader("user-agent", m_userAgent);
    QByteArray payload;
    if (call.encoding == Encoding::json) {
        wire.setRawHeader("Content-Type", "application/json");
        payload = QByteArray::fromStdString(call.body.dump());
    } else if (call.encoding == Encoding::form) {
        wire.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
        payload = formBody(call.body);
    }
    for (const auto &[name, value] : call.headers) {
        wire.setRawHeader(name, value);
    }

    // A weak pointer, because the timer and signal callbacks hold copies that may outlive the
    // reply.
    QPointer<QNetworkReply> reply = call.encoding == Encoding::none && call.verb == "GET"
        ? network->get(wire)
        : network->sendCustomRequest(wire, call.verb, payload);
    // Notes which timer ended the request. abort() alone reports a cancelled operation, so without
    // this note a timeout would look like a cancellation.
    auto timedOut = std::make_shared<std::optional<FailureKind>>();
    const auto expire = [reply, timedOut](FailureKind kind) {
        return [reply, timedOut, kind] {
            // The first timer to fire sets the kind; a reply that has finished is left alone.
            if (reply && !reply->isFinished() && !*timedOut) {
                *timedOut = kind;
                // Aborting emits finished, which resumes the coroutine waiting below.
                reply->abort();
            }
        };
    };
    // Covers everything up to the moment the request has been sent, name lookup and TLS handshake
    // included.
    async::TimerHandle connectTimer
        = m_clock.singleShot(call.connectTimeout, expire(FailureKind::connectTimeout));
    auto receiveTimer = std::make_shared<async::TimerHandle>();
    // Starts the wait for data afresh, so the limit applies to each silence and not to the whole
    // answer: with 10 seconds, a chunk every 5 seconds does not expire.
    const auto restartReceive = [&clock = m_clock, receiveTimer, expire, limit = call.receiveTimeout] {
        receiveTimer->cancel();
        *receiveTimer = clock.singleShot(limit, expire(FailureKind::receiveTimeout));
    };
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&connectTimer, restartReceive] {
        connectTimer.cancel();
        restartReceive();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, restartReceive);
    auto tooLarge = std::make_shared<bool>(false);
    const auto capAnswer = [reply, tooLarge] {
        if (!reply || *tooLarge) {
            return;
        }
        // A declared length can end the request before the body arrives. Without one the received
        // bytes decide; nothing is read before the end, so bytesAvailable() is the whole amount so
        // far.
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->bytesAvailable() > kMaxAnswerBytes
            || (declared.isValid() && declared.toLongLong() > kMaxAnswerBytes)) {
            *tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, capAnswer);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, capAnswer);

    // A reply that has already finished does not emit the signal again, and waiting for it would
    // not end.
    if (!reply->isFinished()) {
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    }
    connectTimer.cancel();
    receiveTimer->cancel();
    // Deletion waits for the event loop. There is no further suspension below, so the reply can
    // still be read.
    reply->deleteLater();

    // Checked first because the abort would otherwise pass for a cancellation. This is no
    // PipelineFailure, so it gets no second attempt. An answer of exactly 16 MiB is still
    // accepted.
    if (*tooLarge) {
        throw PanelFormatError("The panel's answer is larger than 16 MiB");
    }
    PipelineFailure failure;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    // Must come before the error code is looked at, since a timed-out reply also carries
    // OperationCanceledError.
    if (*timedOut) {
        failure.kind = **timedOut;
    } else if (error == QNetworkReply::OperationCanceledError) {
        failure.kind = FailureKind::cancelled;
        failure.description = reply->errorString();
    } else if (error == QNetworkReply::SslHandshakeFailedError) {
        failure.kind = FailureKind::badCertificate;
        failure.description = reply->errorString();
    } else if (error != QNetworkReply::NoError && (!status.isValid() || isTransportError(error))) {
        // A connection lost after a status of 200 lands here, so half an answer is not decoded. A
        // 404 has a valid status and an error code above 199, and goes on to the branch that reads
        // its body.
        failure.kind = FailureKind::connection;
        failure.description = reply->errorString();
    } else {
        const int code = status.toInt();
        Json answer = decodeAnswer(reply->readAll());
        if (code >= 200 && code <= 299) {
            co_return answer;
        }
        failure.kind = FailureKind::badStatus;
        failure.status = code;
        failure.body = std::move(answer);
    }
    throw failure;
}

// Tries the main client and, if the route seems at fault, once more over the fallback proxy. The
// first attempt gets a copy of the call, so the original is still whole for the second.
QCoro::Task<Json> PanelApi::sendWithRetry(Call call)
{
    // Holds the failure beyond the handler, because C++ allows no co_await inside a catch block.
    std::optional<PipelineFailure> first;
    try {
        auto sent = send(m_network, call);
        Json answer = co_await sent;
        co_return answer;
    } catch (const PipelineFailure &failure) {
        first = failure;
    }
    const QString fallback = m_fallbackProxyUrl.value_or(QString()).trimmed();
    // There is no second attempt when the panel has answered, when no fallback is set, or when the
    // fallback is the very proxy that just failed.
    if (call.proxyRetried || !first->retryable() || fallback.isEmpty()
        || (m_proxyUrl && m_proxyUrl->trimmed() == fallback)) {
        throw *first;
    }
    // The copy goes through a client of its own: the instance's transport
    // stays as it is, so a route change made meanwhile is kept and no other
    // request strays onto the fallback.
    Call copy = call;
    copy.proxyRetried = true;
    // Shortens the limits for the second attempt; a call with a tighter limit keeps its own.
    copy.connectTimeout = std::min(copy.connectTimeout, kRetryTimeout);
    copy.receiveTimeout = std::min(copy.receiveTimeout, kRetryTimeout);
    std::shared_ptr<QNetworkAccessManager> oneOff;
    try {
        oneOff = createPanelClient(fallback);
    } catch (...) {
        // With an unusable fallback the caller gets the original failure, not a complaint about
        // the fallback.
        throw *first;
    }
    // If this attempt fails too, its own failure reaches the caller, not the first one.
    auto retried = send(std::move(oneOff), std::move(copy));
    Json answer = co_await retried;
    co_return answer;
}

QCoro::Task<Json> PanelApi::request(Call call)
{
    try {
        auto sent = sendWithRetry(std::move(call));
        Json answer = co_await sent;
        co_return answer;
    } catch (const PipelineFailure &failure) {
        // The one place where a pipeline failure becomes what callers see. The conversion itself
        // throws PanelFormatError when the panel's message is not a text.
        throw failure.toApiException();
    }
}

QCoro::Task<Json> PanelApi::dataOf(Call call)
{
    auto sent = request(std::move(call));
    const Json answer = co_await sent;
    if (!answer.is_object()) {
        throw PanelFormatError("The panel's answer is not a JSON object");
    }
    const auto data = answer.find("data");
    // A missing "data" and a null one look the same to the callers, which decide what null means
    // for them.
    co_return data == answer.end() ? Json() : *data;
}

// For operations without a result. The answer still has to be a JSON object, so a 2xx answer of
// another form throws.
QCoro::Task<> PanelApi::discard(Call call)
{
    auto sent = dataOf(std::move(call));
    co_await sent;
}

PanelApi::Encoding PanelApi::kindEncoding() const
{
    // Only v2board gets forms here. Methods that name their encoding themselves use it for every
    // kind of panel.
    return m_kind == PanelType::v2board ? Encoding::form : Encoding::json;
}

// Reads the items in the order the panel sent them. The path is taken by value, since it has to
// live in the coroutine after the caller's expression has ended.
template <typename Record> QCoro::Task<QList<Record>> PanelApi::listOf(QString path)
{
    auto sent = dataOf(Call {.path = std::move(path)});
    const Json data = co_await sent;
    QList<Record> records;
    for (const Json &item : asPanelStringKeyedMapList(data)) {
        records.append(Record::fromJson(item));
    }
    co_return records;
}

namespace {

template <typename Record> Record objectOrFail(const Json &data, const char *message)
{
    const auto object = asPanelStringKeyedMap(data);
    if (!object) {
        // The message is shown to the user, so each caller passes one in the interface's language.
        // It carries no status, as the request itself succeeded.
        throw ApiException(QString::fromUtf8(message));
    }
    return Record::fromJson(*object);
}

// For answers where missing details are no failure: the caller gets {} and need not test for null.
Json objectOrEmpty(const Json &data)
{
    return asPanelStringKeyedMap(data).value_or(Json::object());
}

Json text(const QString &value)
{
    return value.toStdString();
}

} // namespace

// Only returns the result. Later requests carry an authorization once the caller has passed it to
// setAuthData.
QCoro::Task<LoginResult> PanelApi::login(QString email, QString password)
{
    auto sent = dataOf(Call {.verb = "POST",
        .path = u"/passport/auth/login"_s,
        .encoding = Encoding::json,
        .body = {{"email", text(email)}, {"password", text(password)}}});
    const Json data = co_await sent;
    co_return objectOrFail<LoginResult>(data, "登录响应格式错误");
}

QCoro::Task<LoginResult> PanelApi::registerAccount(
    QString email, QString emailCode, QString inviteCode, QString password)
{
    Json body = {{"email", text(email)}, {"password", text(password)}};
    // An empty code is left out of the body, so the panel sees no code instead of a blank one.
    if (!inviteCode.isEmpty()) {
        body["invite_code"] = text(inviteCode);
    }
    if (!emailCode.isEmpty()) {
        body["email_code"] = text(emailCode);
    }
    auto sent = dataOf(Call {
        .verb = "POST", .path = u"/passport/auth/register"_s, .encoding = Encoding::json, .body = body});
    const Json data = co_await sent;
    co_return objectOrFail<LoginResult>(data, "注册响应格式错误");
}

QCoro::Task<> PanelApi::sendEmailVerify(QString email, bool forPasswordReset)
{
    // xboard gets the flag as 1 or 0, other kinds as true or false.
    const Json flag = m_kind == PanelType::xboard ? Json(forPasswordReset ? 1 : 0) : Json(forPasswordReset);
    auto sent = discard(Call {.verb = "POST",
        .path = u"/passport/comm/sendEmailVerify"_s,
        .encoding = Encoding::json,
        .body = {{"email", text(email)}, {"isForgetPassword", flag}}});
    co_await sent;
}

QCoro::Task<> PanelApi::resetPassword(QString email, QString emailCode, QString password)
{
    auto sent = discard(Call {.verb = "POST",
        .path = u"/passport/auth/forget"_s,
        .encoding = Encoding::json,
        .body = {{"email", text(email)}, {"password", text(password)}, {"email_code", text(emailCode)}}});
    co_await sent;
}

QCoro::Task<GuestConfig> PanelApi::getCommConfig()
{
    Json data;
    try {
        auto sent = dataOf(Call {.path = u"/guest/comm/config"_s});
        data = co_await sent;
    } catch (const ApiException &) {
        data = nullptr;
    } catch (const PanelFormatError &) {
        data = nullptr;
    }
    // Null from a failed request and an answer that is no object both end in the default
    // configuration.
    const auto object = asPanelStringKeyedMap(data);
    co_return object ? GuestConfig::fromJson(*object) : GuestConfig {};
}

QCoro::Task<Json> PanelApi::getUserInfo()
{
    auto sent = dataOf(Call {.path = u"/user/info"_s});
    const Json data = co_await sent;
    co_return objectOrEmpty(data);
}

QCoro::Task<UserSubscribe> PanelApi::getSubscribe()
{
    auto sent = dataOf(Call {.path = u"/user/getSubscribe"_s});
    const Json data = co_await sent;
    co_return objectOrFail<UserSubscribe>(data, "获取订阅信息失败");
}

QCoro::Task<> PanelApi::changePassword(QString newPassword, QString oldPassword)
{
    auto sent = discard(Call {.verb = "POST",
        .path = u"/user/changePassword"_s,
        .encoding = Encoding::form,
        .body = {{"old_password", text(oldPassword)}, {"new_password", text(newPassword)}}});
    co_await sent;
}

QCoro::Task<Json> PanelApi::redeemGiftCard(QString code)
{
    const bool xboard = m_kind == PanelType::xboard;
    // Goes through request and not dataOf, because the "status" beside "data" is needed when
    // "data" holds no object.
    auto sent = request(Call {.verb = "POST",
        .path = xboard ? u"/user/gift-card/redeem"_s : u"/user/redeemgiftcard"_s,
        .encoding = Encoding::json,
        .body = {{xboard ? "code" : "giftcard", text(code)}}});
    const Json answer = co_await sent;
    if (!answer.is_object()) {
        throw PanelFormatError("The panel's answer is not a JSON object");
    }
    const Json data = answer.value("data", Json());
    if (const auto object = asPanelStringKeyedMap(data)) {
        co_return *object;
    }
    const auto status = answer.find("status");
    // Reduces the other answer forms to one: data true, or status "success" with null data, gives
    // {"success": true}; data false without that status gives false.
    const bool success = (data.is_boolean() && data.get<bool>())
        || (status != answer.end() && status->is_string() && status->get<std::string>() == "success");
    co_return Json {{"success", success}};
}

QCoro::Task<QList<UserNotice>> PanelApi::getNotice()
{
    return listOf<UserNotice>(u"/user/notice/fetch"_s);
}

QCoro::Task<UserCommConfig> PanelApi::getUserCommConfig()
{
    auto sent = dataOf(Call {.path = u"/user/comm/config"_s});
    const Json data = co_await sent;
    co_return objectOrFail<UserCommConfig>(data, "获取配置失败");
}

QCoro::Task<InviteData> PanelApi::fetchInviteCodes()
{
    auto sent = dataOf(Call {.path = u"/user/invite/fetch"_s});
    const Json data = co_await sent;
    // Null gives the default record without parsing; other data that is no object is read as {}.
    if (data.is_null()) {
        co_return InviteData {};
    }
    co_return InviteData::fromJson(objectOrEmpty(data));
}

QCoro::Task<> PanelApi::generateInviteCode()
{
    auto sent = discard(Call {.path = u"/user/invite/save"_s});
    co_await sent;
}

QCoro::Task<> PanelApi::withdraw(QString account, QString method)
{
    Call call {.verb = "POST",
        .path = u"/user/ticket/withdraw"_s,
        .encoding = kindEncoding(),
        .body = {{"withdraw_method", text(method)}, {"withdraw_account", text(account)}}};
    try {
        // Passes a copy, so the call can be sent again with another path.
        auto sent = discard(call);
        co_await sent;
        co_return;
    } catch (const ApiException &error) {
        // These two statuses are taken to mean that the panel lacks this endpoint. Any other
        // failure is final, and so is one of the second path.
        if (error.statusCode() != 404 && error.statusCode() != 405) {
            throw;
        }
    }
    call.path = u"/user/invite/withdraw"_s;
    auto retried = discard(call);
    co_await retried;
}

QCoro::Task<> PanelApi::transfer(qint64 amountInCents)
{
    auto sent = discard(Call {.verb = "POST",
        .path = u"/user/transfer"_s,
        .encoding = Encoding::json,
        .body = {{"transfer_amount", amountInCents}}});
    co_await sent;
}

QCoro::Task<QList<TrafficLog>> PanelApi::getTrafficLogs()
{
    return listOf<TrafficLog>(u"/user/stat/getTrafficLog"_s);
}

QCoro::Task<QList<Plan>> PanelApi::fetchPlans()
{
    return listOf<Plan>(u"/user/plan/fetch"_s);
}

QCoro::Task<QList<Order>> PanelApi::fetchOrders()
{
    return listOf<Order>(u"/user/order/fetch"_s);
}

QCoro::Task<Order> PanelApi::getOrderDetail(QString tradeNo)
{
    auto sent = dataOf(Call {.path = u"/user/order/detail"_s, .query = {{u"trade_no"_s, tradeNo}}});
    const Json data = co_await sent;
    co_return objectOrFail<Order>(data, "订单不存在");
}

QCoro::Task<QString> PanelApi::saveOrder(QString couponCode, QString period, qint64 planId)
{
    Json body = {{"period", text(period)}, {"plan_id", planId}};
    if (!couponCode.isEmpty()) {
        body["coupon_code"] = text(couponCode);
    }
    auto sent = dataOf(
        Call {.verb = "POST", .path = u"/user/order/save"_s, .encoding = Encoding::json, .body = body});
    const Json data = co_await sent;
    // Data without a text form gives the word "null", so the result is not empty in that case.
    co_return values::textForm(data).value_or(u"null"_s);
}

QCoro::Task<Json> PanelApi::checkoutOrder(QString method, QString tradeNo)
{
    Call call {.verb = "POST",
        .path = u"/user/order/checkout"_s,
        .encoding = Encoding::json,
        .body = {{"trade_no", text(tradeNo)}, {"method", text(method)}}};
    if (m_kind == PanelType::v2board) {
        // v2board alone gets an Origin header, cut from the base URL without its path.
        call.headers.emplace_back("Origin", originOf(QUrl(m_baseUrl)).toUtf8());
    }
    auto sent = request(std::move(call));
    const Json answer = co_await sent;
    co_return normalizePanelJsonValue(answer);
}

QCoro::Task<qint64> PanelApi::checkOrderStatus(QString tradeNo)
{
    auto sent = dataOf(Call {.path = u"/user/order/check"_s, .query = {{u"trade_no"_s, tradeNo}}});
    const Json data = co_await sent;
    // An answer that yields no number is reported as 0, which the caller cannot tell from a real
    // status 0.
    co_return values::truncateToInteger(panelToNum(data)).value_or(0);
}

QCoro::Task<> PanelApi::cancelOrder(QString tradeNo)
{
    auto sent = discard(Call {.verb = "POST",
        .path = u"/user/order/cancel"_s,
        .encoding = kindEncoding(),
        .body = {{"trade_no", text(tradeNo)}}});
    co_await sent;
}

QCoro::Task<QList<PaymentMethod>> PanelApi::getPaymentMethods()
{
    auto sent = dataOf(Call {.path = u"/user/order/getPaymentMethod"_s});
    const Json data = co_await sent;
    QList<PaymentMethod> methods;
    for (Json item : asPanelStringKeyedMapList(data)) {
        // Id and fees are brought to numbers before the record is read; an id that is missing or
        // no number becomes 0. The loop takes each item by value because of these changes.
        item["id"] = values::truncateToInteger(panelToNum(item.value("id", Json()))).value_or(0);
        for (const char *fee : {"handling_fee_percent", "handling_fee_fixed"}) {
            item[fee] = panelToNum(item.value(fee, Json()));
        }
        methods.append(PaymentMethod::fromJson(item));
    }
    co_return methods;
}

QCoro::Task<Json> PanelApi::verifyCoupon(QString code, qint64 planId)
{
    auto sent = dataOf(Call {.verb = "POST",
        .path = u"/user/coupon/check"_s,
        .encoding = Encoding::json,
        .body = {{"code", text(code)}, {"plan_id", planId}}});
    const Json data = co_await sent;
    // Data that is no object gives {}. A coupon refused with an error status throws instead.
    co_return objectOrEmpty(data);
}

bool ticketAnsweredBySupport(PanelType kind, qint64 replyStatus)
{
    // The kinds use opposite numbers: 1 means answered on xboard, 0 on the others.
    return kind == PanelType::xboard ? replyStatus == 1 : replyStatus == 0;
}

bool PanelApi::answeredBySupport(const Ticket &ticket) const
{
    return ticketAnsweredBySupport(m_kind, ticket.replyStatus);
}

QCoro::Task<QList<Ticket>> PanelApi::fetchTickets()
{
    return listOf<Ticket>(u"/user/ticket/fetch"_s);
}

QCoro::Task<Ticket> PanelApi::getTicketDetail(qint64 ticketId)
{
    // The same path as the list of tickets; the id in the query makes the panel send a single one.
    auto sent
        = dataOf(Call {.path = u"/user/ticket/fetch"_s, .query = {{u"id"_s, QString::number(ticketId)}}});
    const Json data = co_await sent;
    co_return objectOrFail<Ticket>(data, "工单不存在");
}

QCoro::Task<> PanelApi::saveTicket(qint64 level, QString message, QString subject)
{
    // In the form encoding the level travels as text, in JSON it stays a number.
    auto sent = discard(Call {.verb = "POST",
        .path = u"/user/ticket/save"_s,
        .encoding = kindEncoding(),
        .body = {{"subject", text(subject)}, {"level", level}, {"message", text(message)}}});
    co_await sent;
}

QCoro::Task<> PanelApi::replyTicket(qint64 ticketId, QString message)
{
    // Any "data" in the answer is dropped, so a caller that wants to show the new reply has to
    // fetch the ticket again.
    auto sent = discard(Call {.verb = "POST",
        .path = u"/user/ticket/reply"_s,
        .encoding = kindEncoding(),
        .body = {{"id", ticketId}, {"message", text(message)}}});
    co_await sent;
}

} // namespace vantrel::panel
