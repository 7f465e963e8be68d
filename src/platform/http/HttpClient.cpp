#include "platform/http/HttpClient.h"

#include "async/detail/SharedOutcome.h"
#include "platform/http/ProxyRule.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace vantrel::platform::http {

using async::Duration;

QString HttpResponse::text() const
{
    return QString::fromUtf8(body);
}

bool HttpResponse::isJson() const
{
    const auto type = HeadersSafeValue::firstValue(headers, "content-type");
    if (!type) {
        return false;
    }
    const QString media = type->section(u';', 0, 0).trimmed().toLower();
    return media == u"application/json" || media == u"text/json" || media.endsWith(u"+json");
}

std::optional<model::Json> HttpResponse::json() const
{
    if (!isJson()) {
        return std::nullopt;
    }
    try {
        return model::Json::parse(body.constBegin(), body.constEnd());
    } catch (const model::Json::parse_error &error) {
        throw HttpError(
            HttpError::Kind::format, u"the answer is not valid JSON: " + QString::fromUtf8(error.what()));
    }
}

namespace HeadersSafeValue {

std::optional<QString> firstValue(const HeaderList &headers, QByteArrayView name)
{
    const QByteArray *first = nullptr;
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).trimmed().compare(name.trimmed(), Qt::CaseInsensitive) != 0) {
            continue;
        }
        if (!value.trimmed().isEmpty()) {
            return QString::fromUtf8(value);
        }
        if (!first) {
            first = &value;
        }
    }
    if (first) {
        return QString::fromUtf8(*first);
    }
    return std::nullopt;
}

bool containsValue(const HeaderList &headers, QByteArrayView name, QStringView expected)
{
    const QString wanted = expected.trimmed().toString().toLower();
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).trimmed().compare(name.trimmed(), Qt::CaseInsensitive) != 0) {
            continue;
        }
        const QString text = QString::fromUtf8(value);
        if (text.trimmed().toLower() == wanted) {
            return true;
        }
        for (const QString &part : text.split(u',')) {
            if (part.trimmed().toLower() == wanted) {
                return true;
            }
        }
    }
    return false;
}

} // namespace HeadersSafeValue

HttpError::HttpError(Kind kind, const QString &message, int status)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
    , m_status(status)
{
}

namespace {

// Network errors that leave no complete answer, even when a status line had
// arrived; the others are HTTP statuses that the network stack also reports.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    return (code >= 1 && code <= 199) || (code >= 301 && code <= 399);
}

// The network stack puts whole URLs into its messages; queries and user
// information must not reach a log line.
QString scrubbed(QString text, const std::initializer_list<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        const QString redacted = redactedUrl(url);
        for (const QString &form :
            {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()}) {
            if (!form.isEmpty() && form != redacted) {
                text.replace(form, redacted);
            }
        }
    }
    return text;
}

QString millis(Duration limit)
{
    return QString::number(limit.count()) + u" ms";
}

// One request in flight. Timers and the cancellation callback hold it weakly,
// the reply's connections strongly, so it lives as long as its reply.
//
// Its waiter may free the client, and with it the reply, the moment it resumes. So the waiter
// never resumes while the network stack is still inside a call on the reply: an abort is over
// before the outcome is given, and an outcome decided inside one of the reply's signals is
// given from the event loop.
struct Exchange {
    std::shared_ptr<async::detail::SharedOutcome<HttpResponse>> outcome
        = std::make_shared<async::detail::SharedOutcome<HttpResponse>>();
    QNetworkReply *reply = nullptr;
    QUrl requested;
    RequestLimits limits;
    bool successStatusOnly = false;
    bool headOnly = false;
    // The answer of a head-only request, taken before its connection is dropped.
    std::optional<HttpResponse> head;
    QByteArray body;
    bool answered = false;
    std::exception_ptr failure;
    // The outcome is decided (it may not be given yet); nothing else may change it.
    bool decided = false;
    // Inside reply->abort(): the finished signal it sends does not decide the outcome.
    bool aborting = false;
    // How deep the reply's own signals are on the stack.
    int inReplySignal = 0;
    async::TimerHandle connectTimer;
    async::TimerHandle firstByteTimer;
    async::TimerHandle wholeTimer;
    async::CancellationRegistration cancelled;

    // Marks a stretch of code run by one of the reply's signals.
    class FromReply {
    public:
        explicit FromReply(Exchange &exchange)
            : m_exchange(exchange)
        {
            ++m_exchange.inReplySignal;
        }
        FromReply(const FromReply &) = delete;
        FromReply &operator=(const FromReply &) = delete;
        ~FromReply() { --m_exchange.inReplySignal; }

    private:
        Exchange &m_exchange;
    };

    void stopWatching()
    {
        connectTimer.cancel();
        firstByteTimer.cancel();
        wholeTimer.cancel();
        cancelled.reset();
    }

    void abortReply()
    {
        aborting = true;
        reply->abort();
        aborting = false;
    }

    void abortWith(std::exception_ptr error)
    {
        if (decided || failure) {
            return;
        }
        failure = std::move(error);
        abortReply();
        settle();
    }

    HttpResponse answerHead() const
    {
        HttpResponse response;
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.url = reply->url();
        for (const auto &[name, value] : reply->rawHeaderPairs()) {
            response.headers.emplace_back(name, value);
        }
        return response;
    }

    // A head-only request is complete: the answer is kept, the connection dropped.
    void finishAtHead()
    {
        if (decided || failure) {
            return;
        }
        abortReply();
        settle();
    }

    void abortWith(HttpError::Kind kind, const QString &message)
    {
        abortWith(std::make_exception_ptr(HttpError(kind, message)));
    }

    void noteAnswer()
    {
        answered = true;
        firstByteTimer.cancel();
    }

    void collect()
    {
        body += reply->readAll();
        if (limits.maxBytes && body.size() > *limits.maxBytes) {
            abortWith(HttpError::Kind::tooLarge, tooLargeText());
        }
    }

    QString tooLargeText() const
    {
        return u"the answer is larger than the limit of " + QString::number(*limits.maxBytes) + u" bytes";
    }

    // Decides the outcome from what the reply holds now; the waiter hears of it once no call
    // on the reply is under way.
    void settle()
    {
        if (decided) {
            return;
        }
        decided = true;
        stopWatching();
        std::exception_ptr error = failure;
        auto answer = std::make_shared<std::optional<HttpResponse>>();
        if (!error) {
            error = judge(*answer);
        }
        const auto give = [outcome = outcome, error, answer] {
            if (error) {
                outcome->fail(error);
            } else {
                outcome->resolve(std::move(**answer));
            }
        };
        if (inReplySignal > 0) {
            QTimer::singleShot(0, std::move(give));
        } else {
            give();
        }
    }

    // The answer, or the error that stands for it.
    std::exception_ptr judge(std::optional<HttpResponse> &answer)
    {
        HttpResponse response;
        if (head) {
            response = std::move(*head);
        } else {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const auto error = reply->error();
            if (error != QNetworkReply::NoError && (!status.isValid() || isTransportError(error))) {
                return std::make_exception_ptr(HttpError(
                    HttpError::Kind::connection, scrubbed(reply->errorString(), {requested, reply->url()})));
            }
            response = answerHead();
            response.body = std::move(body);
        }
        if (successStatusOnly && (response.status < 200 || response.status > 299)) {
            return std::make_exception_ptr(HttpError(HttpError::Kind::status,
                u"HTTP status " + QString::number(response.status), response.status));
        }
        answer = std::move(response);
        return nullptr;
    }
};

// The manager owns its replies and deletes them with itself, so the request
// lets go of its reply only while it still exists.
struct ReplyOwner {
    QPointer<QNetworkReply> reply;
    explicit ReplyOwner(QNetworkReply *pending)
        : reply(pending)
    {
    }
    ReplyOwner(const ReplyOwner &) = delete;
    ReplyOwner &operator=(const ReplyOwner &) = delete;
    ~ReplyOwner()
    {
        if (reply) {
            reply->deleteLater();
        }
    }
    QNetworkReply *get() const { return reply.data(); }
};

} // namespace

HttpClient::HttpClient(async::Clock &clock, ClientOptions options)
    : m_clock(clock)
    , m_options(std::move(options))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    if (m_options.proxy) {
        m_network->setProxy(*m_options.proxy);
        return;
    }
    switch (m_options.route) {
    case Route::processDefault:
        m_network->setProxyFactory(new InstalledRuleFactory());
        break;
    case Route::rule:
        if (m_options.rule) {
            m_network->setProxyFactory(new ProxyRuleFactory(*m_options.rule));
        }
        break;
    case Route::direct:
        m_network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        break;
    }
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    request.cancel.throwIfCancelled();

    QNetworkRequest wire(request.url);
    if (request.followRedirects) {
        wire.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        wire.setMaximumRedirectsAllowed(5);
    } else {
        wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }
    const QByteArray userAgent = m_options.userAgentHook ? m_options.userAgentHook() : m_options.userAgent;
    if (!userAgent.isEmpty()) {
        wire.setRawHeader("User-Agent", userAgent);
    }
    for (const auto &[name, value] : request.headers) {
        wire.setRawHeader(name, value);
    }
    if (m_options.tls) {
        wire.setSslConfiguration(*m_options.tls);
    }
    QByteArray payload;
    if (request.textBody) {
        wire.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        payload = request.textBody->toUtf8();
    }

    auto exchange = std::make_shared<Exchange>();
    const ReplyOwner reply(request.textBody || request.method != "GET"
            ? m_network->sendCustomRequest(wire, request.method, payload)
            : m_network->get(wire));
    exchange->reply = reply.get();
    exchange->requested = request.url;
    exchange->limits = request.limits;
    exchange->successStatusOnly = m_options.successStatusOnly;
    exchange->headOnly = request.headOnly;

    const std::weak_ptr<Exchange> weak = exchange;
    const auto onTimeout = [weak](QString message) {
        return [weak, message] {
            if (const auto live = weak.lock()) {
                live->abortWith(HttpError::Kind::timeout, message);
            }
        };
    };
    const RequestLimits &limits = request.limits;
    if (limits.connect) {
        exchange->connectTimer = m_clock.singleShot(
            *limits.connect, onTimeout(u"could not connect within " + millis(*limits.connect)));
    }
    if (limits.whole) {
        exchange->wholeTimer = m_clock.singleShot(
            *limits.whole, onTimeout(u"no complete answer within " + millis(*limits.whole)));
    }
    QObject::connect(reply.get(), &QNetworkReply::requestSent, reply.get(), [this, exchange, onTimeout] {
        exchange->connectTimer.cancel();
        const auto &firstByte = exchange->limits.firstByte;
        if (firstByte && !exchange->answered && !exchange->firstByteTimer.isActive()) {
            exchange->firstByteTimer
                = m_clock.singleShot(*firstByte, onTimeout(u"no answer within " + millis(*firstByte)));
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [exchange] {
        const Exchange::FromReply inside(*exchange);
        exchange->noteAnswer();
        if (exchange->headOnly) {
            const QVariant status = exchange->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const QVariant redirect = exchange->reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
            // A redirect that is being followed is not the answer yet. The reply is still
            // delivering this signal: it is dropped once that is over.
            if (status.isValid() && !redirect.isValid()) {
                exchange->head = exchange->answerHead();
                QTimer::singleShot(0, [weak = std::weak_ptr<Exchange>(exchange)] {
                    if (const auto live = weak.lock()) {
                        live->finishAtHead();
                    }
                });
                return;
            }
        }
        const QVariant length = exchange->reply->header(QNetworkRequest::ContentLengthHeader);
        const auto &maxBytes = exchange->limits.maxBytes;
        if (maxBytes && length.isValid() && length.toLongLong() > *maxBytes) {
            exchange->abortWith(HttpError::Kind::tooLarge, exchange->tooLargeText());
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [exchange] {
        const Exchange::FromReply inside(*exchange);
        exchange->noteAnswer();
        if (!exchange->head) {
            exchange->collect();
        }
    });
    if (request.progress) {
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
            [exchange, progress = request.progress](qint64 received, qint64 total) {
                if (!exchange->decided) {
                    progress(received, total);
                }
            });
    }
    QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(), [exchange] {
        // An abort of ours decides the outcome itself once the abort is over.
        if (exchange->aborting) {
            return;
        }
        const Exchange::FromReply inside(*exchange);
        if (!exchange->failure && !exchange->head && !exchange->decided) {
            exchange->collect();
        }
        exchange->settle();
    });
    exchange->cancelled = request.cancel.onCancel([weak] {
        if (const auto live = weak.lock()) {
            live->abortWith(std::make_exception_ptr(async::Cancelled()));
        }
    });

    auto outcome = exchange->outcome;
    exchange.reset();
    HttpResponse response = co_await outcome->wait();
    co_return response;
}

std::unique_ptr<HttpClient> createRawHttpClient(async::Clock &clock, std::optional<QSslConfiguration> context)
{
    ClientOptions options;
    options.route = Route::direct;
    options.tls = std::move(context);
    return std::make_unique<HttpClient>(clock, std::move(options));
}

} // namespace vantrel::platform::http
