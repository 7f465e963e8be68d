#pragma once

#include "async/Clock.h"
#include "platform/http/HttpClient.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel::platform::system {

// Why the helper's port was not asked, where there is more to say than that nobody listens there.
struct PortRefusal {
    enum class Holder {
        // The address is not the helper's, or the system does not say who holds the port.
        unknown,
        // Another account's program: `holderId` is its user id.
        user,
        // Another program than the helper service: `holderId` is its process id.
        process,
    };
    // For the log.
    QString why;
    quint16 port = 0;
    Holder holder = Holder::unknown;
    qint64 holderId = 0;

    bool operator==(const PortRefusal &) const = default;
};

// Why the client's connection from 127.0.0.1:`clientPort` to the helper's 127.0.0.1:`helperPort`
// may not carry a request (none: it may), judged by whoever holds the listener's end of that very
// connection.
using ConnectionJudge = std::function<std::optional<PortRefusal>(quint16 helperPort, quint16 clientPort)>;

// This system's judge. Linux: the listener's end must be root's (the service the system runs) or
// this process's own user's (the helper the client started). Windows: it must be the running
// helper service's process. Elsewhere every connection passes.
ConnectionJudge systemConnectionJudge();

struct HelperExchange {
    // None when the exchange failed or was refused.
    std::optional<http::HttpResponse> response;
    // Why the connection was refused before anything was written on it.
    std::optional<PortRefusal> refusal;
};

struct HelperCall {
    QUrl url;
    QByteArray method = "GET";
    // Goes out as UTF-8 JSON.
    std::optional<QString> body;
    std::chrono::milliseconds limit = std::chrono::seconds(2);
    qint64 maxBytes = 64 * 1024;
};

// One request to the helper on a connection this client opens for it alone, judged before a byte
// goes out and closed after the answer. The network stack would choose its own connection, or
// keep one from an earlier request, and a program that took the port after the client looked
// would be asked on it. Nothing throws: a failure, or no whole answer within the limit, is no
// response.
QCoro::Task<HelperExchange> exchangeWithHelper(async::Clock &clock, HelperCall call, ConnectionJudge judge);

} // namespace vantrel::platform::system
