#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>
#include <vector>

namespace vantrel::test {

// A one-route HTTP server on 127.0.0.1 with a system-chosen port: every GET
// gets the configured answer, then the connection closes.
class LoopbackHttpServer final : public QObject {
public:
    LoopbackHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    QString url(const QString &path = QStringLiteral("/sub")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    void respond(QByteArray body, std::vector<std::pair<QByteArray, QByteArray>> headers = {})
    {
        m_body = std::move(body);
        m_headers = std::move(headers);
    }
    int requests() const { return m_requests; }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_buffer[socket] += socket->readAll();
                if (!m_buffer[socket].contains("\r\n\r\n")) {
                    return;
                }
                ++m_requests;
                QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
                    + "\r\nConnection: close\r\n";
                for (const auto &[name, value] : m_headers) {
                    answer += name + ": " + value + "\r\n";
                }
                answer += "\r\n" + m_body;
                socket->write(answer);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
    QByteArray m_body;
    std::vector<std::pair<QByteArray, QByteArray>> m_headers;
    std::map<QTcpSocket *, QByteArray> m_buffer;
    int m_requests = 0;
};

} // namespace vantrel::test
