#pragma once

#include "async/Clock.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel::test {

// What a fake server sends back for one request.
struct FakeAnswer {
    int status = 200;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Sent after this much time on the test's clock, instead of at once.
    std::optional<async::Duration> delay;
    // Never answers; the connection stays open.
    bool stall = false;
    // Announces this length but sends only the body, then closes: a transfer
    // broken half-way.
    std::optional<qint64> announcedLength;
    // No length at all: the body ends when the connection closes.
    bool closeDelimited = false;

    static FakeAnswer with(
        int status, std::vector<std::pair<QByteArray, QByteArray>> headers, QByteArray body)
    {
        FakeAnswer answer;
        answer.status = status;
        answer.headers = std::move(headers);
        answer.body = std::move(body);
        return answer;
    }
    static FakeAnswer stalled()
    {
        FakeAnswer answer;
        answer.stall = true;
        return answer;
    }
    static FakeAnswer text(QByteArray body, int status = 200)
    {
        return with(status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body));
    }
    static FakeAnswer json(QByteArray body, int status = 200)
    {
        return with(status, {{"Content-Type", "application/json; charset=utf-8"}}, std::move(body));
    }
};

// An HTTP/1.1 server on 127.0.0.1 with a system-chosen port. It records each
// request's head (request line and headers) and answers as told, closing the
// connection afterwards. It also serves as an HTTP proxy stub: a proxied
// request arrives with the absolute URL in its request line.
class FakeHttpServer final : public QObject {
public:
    explicit FakeHttpServer(async::Clock &clock, FakeAnswer answer = {})
        : m_clock(clock)
        , m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    ~FakeHttpServer() override
    {
        // Open connections go with their parent; their handlers must not run
        // into a server that is already half destroyed.
        for (QTcpSocket *socket : findChildren<QTcpSocket *>()) {
            QObject::disconnect(socket, nullptr, nullptr, nullptr);
        }
    }

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }
    void setAnswer(FakeAnswer answer) { m_answer = std::move(answer); }
    // Decides the answer from the request head.
    void setHandler(std::function<FakeAnswer(const QByteArray &)> handler) { m_handler = std::move(handler); }

    const std::vector<QByteArray> &heads() const { return m_heads; }
    int requests() const { return int(m_heads.size()); }
    // Connections the client closed before they were answered.
    int abandoned() const { return m_abandoned; }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                const QByteArray head = buffer->left(end);
                buffer->remove(0, end + 4);
                m_heads.push_back(head);
                const FakeAnswer answer = m_handler ? m_handler(head) : m_answer;
                if (answer.stall) {
                    return;
                }
                if (answer.delay) {
                    m_timers.push_back(m_clock.singleShot(
                        *answer.delay, socket, [this, socket, answer] { send(socket, answer); }));
                } else {
                    send(socket, answer);
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                if (!socket->property("answered").toBool()) {
                    ++m_abandoned;
                }
                socket->deleteLater();
            });
        }
    }

    void send(QTcpSocket *socket, const FakeAnswer &answer)
    {
        socket->setProperty("answered", true);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Fake\r\nConnection: close\r\n";
        if (!answer.closeDelimited) {
            out += "Content-Length: "
                + QByteArray::number(answer.announcedLength.value_or(answer.body.size())) + "\r\n";
        }
        for (const auto &[name, value] : answer.headers) {
            out += name + ": " + value + "\r\n";
        }
        out += "\r\n" + answer.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    async::Clock &m_clock;
    QTcpServer m_server;
    FakeAnswer m_answer;
    std::function<FakeAnswer(const QByteArray &)> m_handler;
    std::vector<QByteArray> m_heads;
    std::vector<async::TimerHandle> m_timers;
    int m_abandoned = 0;
};

} // namespace vantrel::test
