#include "platform/system/HelperConnection.h"

#include "async/detail/SharedOutcome.h"

#include <QHostAddress>
#include <QList>
#include <QTcpSocket>

#include <memory>
#include <utility>

#ifdef Q_OS_LINUX
#include "platform/linux/LoopbackSockets.h"
#endif
#ifdef Q_OS_WIN
#include "platform/system/HelperService.h"
#include "win32/Win32Layer.h"
#endif

namespace vantrel::platform::system {

namespace {

#ifdef Q_OS_LINUX
// A connection the listener has not taken from its queue yet: the table shows it under the
// listener's user already.
constexpr int kSocketSynReceived = 0x03;

std::optional<PortRefusal> judgeOnLinux(quint16 helperPort, quint16 clientPort)
{
    const QByteArray table = readSocketTable();
    if (table.isEmpty()) {
        return PortRefusal {
            QStringLiteral("The helper service is not asked: the system's table of sockets cannot "
                           "be read"),
            helperPort};
    }
    std::optional<SocketRow> row;
    for (const int state : {kSocketEstablished, kSocketSynReceived}) {
        row = findSocketRow(table, loopbackEndpoint(helperPort), loopbackEndpoint(clientPort), state);
        if (row) {
            break;
        }
    }
    if (!row) {
        return PortRefusal {
            QStringLiteral("The helper service is not asked: the system shows no listener's end "
                           "of the client's connection to 127.0.0.1:%1")
                .arg(helperPort),
            helperPort};
    }
    if (!mayBeHelper(row->uid)) {
        return PortRefusal {
            QStringLiteral("The helper service is not asked: 127.0.0.1:%1 is held by a program "
                           "of user %2, neither root nor this client's own user")
                .arg(helperPort)
                .arg(row->uid),
            helperPort, PortRefusal::Holder::user, qint64(row->uid)};
    }
    return std::nullopt;
}
#endif

#ifdef Q_OS_WIN
std::optional<PortRefusal> judgeOnWindows(quint16 helperPort, quint16 clientPort)
{
    const auto service = win32::servicePid(QString::fromLatin1(kHelperServiceName).toStdWString());
    const auto holder = win32::loopbackServerPid(helperPort, clientPort);
    if (service && holder == service) {
        return std::nullopt;
    }
    return PortRefusal {
        QStringLiteral("The helper service is not asked: 127.0.0.1:%1 is held by %2, not by the helper "
                       "service's process (%3)")
            .arg(helperPort)
            .arg(holder ? QStringLiteral("process %1").arg(*holder)
                        : QStringLiteral("no process the system names"))
            .arg(service ? QString::number(*service) : QStringLiteral("not running")),
        helperPort, holder ? PortRefusal::Holder::process : PortRefusal::Holder::unknown,
        holder ? qint64(*holder) : 0};
}
#endif

QByteArray requestBytes(const HelperCall &call, const QByteArray &body)
{
    const QByteArray target = call.url.path(QUrl::FullyEncoded).toLatin1();
    // The helper takes requests only for its own address and port, as a program that is not a
    // browser sends them; one request, and the connection is done.
    QByteArray out = call.method + ' ' + (target.isEmpty() ? QByteArray("/") : target) + " HTTP/1.1\r\n";
    out += "Host: " + call.url.authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    out += "Connection: close\r\n";
    if (call.body) {
        out += "Content-Type: application/json\r\n";
    }
    if (call.body || call.method != "GET") {
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    return out + "\r\n" + body;
}

enum class Reading { more, whole, bad };

// The answer is whole with its head and a body of the announced length, or, without one, the
// body up to the close. The helper announces its lengths: any other coding is not the helper.
Reading readAnswer(const QByteArray &raw, bool closed, qint64 maxBytes, http::HttpResponse &answer)
{
    constexpr qsizetype kHeadLimit = 16 * 1024;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0) {
        return closed || raw.size() > kHeadLimit ? Reading::bad : Reading::more;
    }
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.front().trimmed().split(' ');
    bool statusRead = false;
    answer.status = statusLine.size() >= 2 ? statusLine[1].toInt(&statusRead) : 0;
    if (!statusLine.front().startsWith("HTTP/1.") || !statusRead) {
        return Reading::bad;
    }
    answer.headers.clear();
    std::optional<qint64> length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) {
            return Reading::bad;
        }
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            return Reading::bad;
        }
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            bool read = false;
            length = value.toLongLong(&read);
            if (!read || *length < 0) {
                return Reading::bad;
            }
        }
        answer.headers.emplace_back(name, value);
    }
    const qsizetype bodyAt = end + 4;
    const qint64 received = raw.size() - bodyAt;
    if ((length && *length > maxBytes) || received > maxBytes) {
        return Reading::bad;
    }
    if (length && received >= *length) {
        answer.body = raw.mid(bodyAt, qsizetype(*length));
        return Reading::whole;
    }
    if (closed) {
        if (length) {
            return Reading::bad;
        }
        answer.body = raw.mid(bodyAt);
        return Reading::whole;
    }
    return Reading::more;
}

} // namespace

ConnectionJudge systemConnectionJudge()
{
#if defined(Q_OS_LINUX)
    return judgeOnLinux;
#elif defined(Q_OS_WIN)
    return judgeOnWindows;
#else
    return [](quint16, quint16) { return std::optional<PortRefusal>(); };
#endif
}

QCoro::Task<HelperExchange> exchangeWithHelper(async::Clock &clock, HelperCall call, ConnectionJudge judge)
{
    using Outcome = async::detail::SharedOutcome<HelperExchange>;
    const QHostAddress host(call.url.host());
    const int port = call.url.port();
    if (host.isNull() || port <= 0 || port > 0xFFFF) {
        co_return HelperExchange {};
    }
    auto outcome = std::make_shared<Outcome>();
    auto raw = std::make_shared<QByteArray>();
    const QByteArray request = requestBytes(call, call.body ? call.body->toUtf8() : QByteArray());
    const qint64 maxBytes = call.maxBytes;
    // Handed to the event loop when done, however the exchange ends (its caller may drop it
    // midway): it may end inside one of the socket's own signals.
    const auto handOver = [](QTcpSocket *done) {
        done->disconnect();
        done->abort();
        done->deleteLater();
    };
    const std::unique_ptr<QTcpSocket, decltype(handOver)> owned(new QTcpSocket(), handOver);
    QTcpSocket *socket = owned.get();
    const auto settle = [raw, outcome, maxBytes, url = call.url](bool closed) {
        http::HttpResponse answer;
        answer.url = url;
        switch (readAnswer(*raw, closed, maxBytes, answer)) {
        case Reading::more:
            return;
        case Reading::whole:
            outcome->resolve(HelperExchange {std::move(answer), std::nullopt});
            return;
        case Reading::bad:
            outcome->resolve(HelperExchange {});
            return;
        }
    };
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket, outcome, judge, request, port] {
        // Judged on its own row before a byte goes out: the program that accepted this very
        // connection is the one asked, whoever held the port a moment before.
        auto refusal = judge ? judge(quint16(port), socket->localPort()) : std::nullopt;
        if (refusal) {
            outcome->resolve(HelperExchange {std::nullopt, std::move(refusal)});
            return;
        }
        socket->write(request);
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, raw, settle] {
        *raw += socket->readAll();
        settle(false);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, raw, settle] {
        *raw += socket->readAll();
        settle(true);
    });
    QObject::connect(
        socket, &QTcpSocket::errorOccurred, socket, [outcome](QAbstractSocket::SocketError error) {
            // A close is read to its end where the close is seen.
            if (error != QAbstractSocket::RemoteHostClosedError) {
                outcome->resolve(HelperExchange {});
            }
        });
    async::TimerHandle limit
        = clock.singleShot(call.limit, [outcome] { outcome->resolve(HelperExchange {}); });
    socket->connectToHost(host, quint16(port));
    auto taking = outcome->take();
    HelperExchange result = co_await std::move(taking);
    co_return result;
}

} // namespace vantrel::platform::system
