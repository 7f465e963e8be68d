#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace vantrel::panel::test {

// What the server answers to one request.
struct ScriptedReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    // Keeps the connection open without answering.
    bool stall = false;
    // Sends the head and then body bytes without end.
    bool endless = false;
};

// An HTTP server on 127.0.0.1 (port chosen by the system) that answers each request by a handler
// of its target, and remembers the targets in the order they came.
class ScriptedHttpServer final : public QObject {
public:
    using Handler = std::function<ScriptedReply(const QByteArray &target)>;

    explicit ScriptedHttpServer(Handler handler)
        : m_handler(std::move(handler))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    QString url(const QString &path = {}) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    const std::vector<QByteArray> &targets() const { return m_targets; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // The stalled requests whose connection the client still holds open.
    int openStalled() const
    {
        return int(std::count_if(m_stalled.begin(), m_stalled.end(), [](const QPointer<QTcpSocket> &socket) {
            return socket && socket->state() == QAbstractSocket::ConnectedState;
        }));
    }
    // Answers the stalled requests whose connection is still open, at last.
    void answerStalled(const ScriptedReply &reply)
    {
        for (const QPointer<QTcpSocket> &socket : m_stalled) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState) {
                answer(socket, reply);
            }
        }
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                auto &buffer = m_buffers[socket];
                buffer += socket->readAll();
                const auto end = buffer.indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                const auto line = buffer.left(buffer.indexOf("\r\n")).split(' ');
                buffer.remove(0, end + 4);
                const QByteArray target = line.size() > 1 ? line[1] : QByteArray();
                m_targets.push_back(target);
                answer(socket, m_handler(target));
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void answer(QTcpSocket *socket, const ScriptedReply &reply)
    {
        if (reply.stall) {
            m_stalled.emplace_back(socket);
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status)
            + " X\r\nContent-Type: " + reply.contentType + "\r\n";
        if (reply.endless) {
            // No length: the body runs until the connection closes.
            socket->write(head + "Connection: close\r\n\r\n");
            auto *pump = new QTimer(socket);
            QObject::connect(pump, &QTimer::timeout, socket, [socket] {
                if (socket->bytesToWrite() < (1 << 20)) {
                    socket->write(QByteArray(64 * 1024, ' '));
                }
            });
            pump->start(0);
            return;
        }
        socket->write(
            head + "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body);
    }

    Handler m_handler;
    QTcpServer m_server;
    std::map<QTcpSocket *, QByteArray> m_buffers;
    std::vector<QByteArray> m_targets;
    std::vector<QPointer<QTcpSocket>> m_stalled;
};

} // namespace vantrel::panel::test
