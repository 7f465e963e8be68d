#pragma once

#include "async/CancellationToken.h"
#include "async/Clock.h"
#include "model/FieldTable.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vantrel::platform::http {

class ProxyRule;

using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// Time and size limits of one request. An absent limit does not apply.
struct RequestLimits {
    // From the start until the request has been written (name lookup, TCP,
    // TLS and the proxy included).
    std::optional<async::Duration> connect;
    // From the request written until the first byte of the answer.
    std::optional<async::Duration> firstByte;
    // The whole exchange, redirects included.
    std::optional<async::Duration> whole;
    // The body may not grow past this many bytes.
    std::optional<qint64> maxBytes;
};

struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    // A text body goes out as UTF-8 with the content type "application/json".
    std::optional<QString> textBody;
    HeaderList headers;
    RequestLimits limits;
    // Off: a redirect answer comes back as it is, for callers that judge the first hop.
    bool followRedirects = true;
    // The answer is complete with its head: the body is neither read nor kept, and the
    // connection is dropped. For probes that judge only the status.
    bool headOnly = false;
    async::CancellationToken cancel;
    // Bytes received so far and the announced total (-1 when unknown).
    std::function<void(qint64, qint64)> progress;
};

struct HttpResponse {
    int status = 0;
    // The URL that answered, after redirects.
    QUrl url;
    HeaderList headers;
    QByteArray body;

    // UTF-8, malformed sequences replaced.
    QString text() const;
    // True when the media type is a JSON type ("application/json", "…+json").
    bool isJson() const;
    // The body decoded when it is of a JSON media type, else none. A JSON
    // answer that does not parse is an error.
    std::optional<model::Json> json() const;
};

// Reading a response's headers: a header may come as several values.
namespace HeadersSafeValue {
// The first value that is not blank, as received; all blank gives the first
// value; a missing header gives none. Names are compared without case.
std::optional<QString> firstValue(const HeaderList &headers, QByteArrayView name);
// Whether any value, trimmed and without case, equals the expected one. A
// value is also read as the comma-separated list that repeated header lines
// fold into.
bool containsValue(const HeaderList &headers, QByteArrayView name, QStringView expected);
} // namespace HeadersSafeValue

class HttpError final : public std::runtime_error {
public:
    enum class Kind { connection, timeout, status, tooLarge, format };

    HttpError(Kind kind, const QString &message, int status = 0);
    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
    int m_status;
};

// How a client chooses the route of its requests.
enum class Route {
    // Whatever the process-wide rule says, or direct before it is installed.
    processDefault,
    // The given rule, whether or not it is installed for the process.
    rule,
    // Always direct.
    direct,
};

struct ClientOptions {
    // Sent on every request unless the hook gives a value.
    QByteArray userAgent;
    // Evaluated when each request is sent.
    std::function<QByteArray()> userAgentHook;
    // When set, a status outside 200 to 299 fails the request.
    bool successStatusOnly = false;
    Route route = Route::processDefault;
    const ProxyRule *rule = nullptr;
    // Every request through this proxy, whatever the route says: for callers that must reach a
    // server through one particular local proxy.
    std::optional<QNetworkProxy> proxy;
    // Trusted roots and the like; certificates are always verified.
    std::optional<QSslConfiguration> tls;
};

// One HTTP client on the network stack: redirects followed (at most five,
// never from HTTPS to HTTP), connections kept for reuse, limits and
// cancellation per request, all timing on the injected clock.
class HttpClient final {
public:
    HttpClient(async::Clock &clock, ClientOptions options);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Throws HttpError, or async::Cancelled when the request's token is cancelled.
    QCoro::Task<HttpResponse> send(HttpRequest request);
    // The clock of its limits, for callers that time a request of their own beside it.
    async::Clock &clock() const { return m_clock; }

private:
    async::Clock &m_clock;
    ClientOptions m_options;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// A client outside the process-wide rule, for callers that choose the route
// themselves.
std::unique_ptr<HttpClient> createRawHttpClient(
    async::Clock &clock, std::optional<QSslConfiguration> context = std::nullopt);

} // namespace vantrel::platform::http
