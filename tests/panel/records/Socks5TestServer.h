#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <map>

namespace vantrel::test {

// A small SOCKS5 server on 127.0.0.1 (system-chosen port) that accepts
// user/password or no authentication, records what the client asked for,
// connects to the target and relays bytes both ways.
class Socks5TestServer final : public QObject {
public:
    Socks5TestServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    quint16 port() const { return m_server.serverPort(); }

    QByteArray lastUser;
    QByteArray lastPassword;
    QByteArray lastTargetHost;
    quint16 lastTargetPort = 0;
    int tunnels = 0;

private:
    enum class Stage { greeting, auth, request, relay };
    struct Conn {
        Stage stage = Stage::greeting;
        QByteArray buffer;
        QTcpSocket *target = nullptr;
    };

    void accept()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            client->setParent(this);
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] { onData(client); });
            QObject::connect(client, &QTcpSocket::disconnected, client, [this, client] {
                if (QTcpSocket *target = m_conns[client].target) {
                    target->disconnectFromHost();
                }
                m_conns.erase(client);
                client->deleteLater();
            });
        }
    }

    void onData(QTcpSocket *client)
    {
        Conn &c = m_conns[client];
        c.buffer += client->readAll();
        if (c.stage == Stage::greeting && c.buffer.size() >= 2
            && c.buffer.size() >= 2 + quint8(c.buffer[1])) {
            const QByteArray methods = c.buffer.mid(2, quint8(c.buffer[1]));
            c.buffer.remove(0, 2 + methods.size());
            const bool wantsAuth = methods.contains('\x02');
            client->write(
                QByteArray("\x05", 1) + (wantsAuth ? QByteArray("\x02", 1) : QByteArray("\x00", 1)));
            c.stage = wantsAuth ? Stage::auth : Stage::request;
        }
        if (c.stage == Stage::auth && c.buffer.size() >= 2) {
            const int userLength = quint8(c.buffer[1]);
            if (c.buffer.size() < 3 + userLength) {
                return;
            }
            const int passwordLength = quint8(c.buffer[2 + userLength]);
            if (c.buffer.size() < 3 + userLength + passwordLength) {
                return;
            }
            lastUser = c.buffer.mid(2, userLength);
            lastPassword = c.buffer.mid(3 + userLength, passwordLength);
            c.buffer.remove(0, 3 + userLength + passwordLength);
            client->write(QByteArray("\x01\x00", 2));
            c.stage = Stage::request;
        }
        if (c.stage == Stage::request && c.buffer.size() >= 5) {
            const char type = c.buffer[3];
            qsizetype used = 0;
            if (type == '\x01' && c.buffer.size() >= 10) {
                lastTargetHost
                    = QHostAddress(qFromBigEndian<quint32>(c.buffer.constData() + 4)).toString().toUtf8();
                used = 8;
            } else if (type == '\x03' && c.buffer.size() >= 5 + quint8(c.buffer[4]) + 2) {
                lastTargetHost = c.buffer.mid(5, quint8(c.buffer[4]));
                used = 5 + lastTargetHost.size();
            } else {
                return;
            }
            lastTargetPort = qFromBigEndian<quint16>(c.buffer.constData() + used);
            c.buffer.remove(0, used + 2);
            ++tunnels;
            c.stage = Stage::relay;
            auto *target = new QTcpSocket(client);
            c.target = target;
            QObject::connect(target, &QTcpSocket::connected, client, [client, target, this] {
                client->write(QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
                Conn &conn = m_conns[client];
                if (!conn.buffer.isEmpty()) {
                    target->write(conn.buffer);
                    conn.buffer.clear();
                }
            });
            QObject::connect(target, &QTcpSocket::readyRead, client,
                [client, target] { client->write(target->readAll()); });
            QObject::connect(
                target, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            // Names are resolved here, at the proxy, as a real one would.
            target->connectToHost(QString::fromUtf8(lastTargetHost), lastTargetPort);
            return;
        }
        if (c.stage == Stage::relay && c.target && c.target->state() == QAbstractSocket::ConnectedState) {
            c.target->write(c.buffer);
            c.buffer.clear();
        }
    }

    QTcpServer m_server;
    std::map<QTcpSocket *, Conn> m_conns;
};

} // namespace vantrel::test
