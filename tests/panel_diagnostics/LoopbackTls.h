/*
 * Gives the diagnostics tests network peers inside the test process: an HTTPS server with a canned
 * status, and a CONNECT proxy that can stand in front of it. Both listen on a port the system
 * picks, so a test builds the object first and then hands host() or port() to the probe. They work
 * through signals, so the event loop has to turn while a test waits. What arrived is recorded on
 * the way, as a request count on the server and as tunnel targets on the proxy.
 */
#pragma once

#include "support/TempDataDir.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace vantrel::test {

// Trust for the loopback servers only: the test authority and nothing else.
inline QSslConfiguration diagnosticsTestTls()
{
    // A copy of the process default, so narrowing the trust here leaves other connections as they
    // were.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the list of authorities instead of adding to it, so a certificate that the system
    // would accept fails here.
    tls.setCaCertificates(QSslCertificate::fromData(fixture(QStringLiteral("diagnostics/test-ca.pem"))));
    return tls;
}

// An HTTPS server on 127.0.0.1 that answers every request with one status. A trickling server
// sends its head and one body byte, then one more at each drip(), never finishing.
class LoopbackHttpsServer final : public QObject {
public:
    explicit LoopbackHttpsServer(int status, bool trickle = false)
        : m_status(status)
        , m_trickle(trickle)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(fixture(QStringLiteral("diagnostics/server.pem"))));
        tls.setPrivateKey(QSslKey(fixture(QStringLiteral("diagnostics/server.key")), QSsl::Rsa));
        // Means only that clients need no certificate of their own. The client's check of this
        // server is set on the client's side.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(tls);
        // Port 0 asks the system for a free port, so several servers can run side by side in one
        // test.
        m_server.listen(QHostAddress::LocalHost, 0);
        // With QSslServer this signal follows the finished TLS handshake, while newConnection can
        // come before it, so accept() gets sockets that already carry plain text.
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] { accept(); });
    }

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    // Counts complete request heads. A client that gives up during the handshake adds nothing.
    int requests() const { return m_requests; }
    void drip()
    {
        // Entries are not removed when a client leaves. The QPointer turns null once its socket is
        // deleted, and the entry is passed over.
        for (const QPointer<QTcpSocket> &socket : m_open) {
            if (socket) {
                socket->write("x");
            }
        }
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            // One buffer for each connection, since a head may arrive in several reads. The
            // lambda's copy of the pointer keeps it alive as long as the connection to the signal.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                if (!buffer->contains("\r\n\r\n")) {
                    return;
                }
                buffer->clear();
                ++m_requests;
                answer(socket);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void answer(QTcpSocket *socket)
    {
        const QByteArray status = QByteArray::number(m_status);
        if (m_trickle) {
            // One byte of the promised 100000 goes out with the head, so the client knows the
            // status but has to keep waiting for the body.
            socket->write("HTTP/1.1 " + status + " OK\r\nContent-Length: 100000\r\n\r\nx");
            m_open.push_back(socket);
            return;
        }
        socket->write(
            "HTTP/1.1 " + status + " Loopback\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody");
        // Closes only after the pending bytes are written, so the answer above is not cut off.
        socket->disconnectFromHost();
    }

    QSslServer m_server;
    int m_status;
    bool m_trickle;
    int m_requests = 0;
    std::vector<QPointer<QTcpSocket>> m_open;
};

// The HTTP CONNECT side of a local mixed port: opens the tunnel and pipes bytes both ways.
class LoopbackConnectProxy final : public QObject {
public:
    LoopbackConnectProxy()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    int port() const { return m_server.serverPort(); }
    const QList<QByteArray> &targets() const { return m_targets; }

private:
    void accept()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            client->setParent(this);
            // Owned by the client socket, so both ends of a tunnel go away together.
            auto *upstream = new QTcpSocket(client);
            auto head = std::make_shared<QByteArray>();
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, upstream, head] {
                // After the tunnel is up the bytes are TLS records, passed on unread. The proxy
                // needs no certificate.
                if (upstream->state() == QAbstractSocket::ConnectedState) {
                    upstream->write(client->readAll());
                    return;
                }
                *head += client->readAll();
                // The state test keeps more client bytes from dialling a second time while the
                // first attempt is under way.
                if (!head->contains("\r\n\r\n") || upstream->state() != QAbstractSocket::UnconnectedState) {
                    return;
                }
                const QByteArray target = head->split(' ').value(1);
                m_targets.push_back(target);
                const QList<QByteArray> hostPort = target.split(':');
                upstream->connectToHost(
                    QString::fromLatin1(hostPort.value(0)), quint16(hostPort.value(1).toInt()));
            });
            // The 200 waits for the upstream connection, because the client starts its TLS
            // handshake as soon as it reads it.
            QObject::connect(upstream, &QTcpSocket::connected, client,
                [client] { client->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
            QObject::connect(upstream, &QTcpSocket::readyRead, client,
                [client, upstream] { client->write(upstream->readAll()); });
            QObject::connect(
                upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
    QList<QByteArray> m_targets;
};

} // namespace vantrel::test
