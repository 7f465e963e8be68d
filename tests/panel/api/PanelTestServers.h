/*
 * Gives the panel API tests two servers to talk to on the loopback interface. StandinPanel runs a
 * separate panel process for as long as the object lives: the constructor waits for the port the
 * process prints, and the destructor kills it. RecordingServer works inside the test on its event
 * loop, so it accepts and answers only while that loop runs, for example during runTask. It cuts
 * the incoming bytes into requests, stores each in a public list and passes it to the test's
 * handler for a reply.
 */
#pragma once

#include "standin_core/Curl.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDir>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

namespace vantrel::panel::test {

// The stand-in panel binary on a port the system picks.
class StandinPanel final {
public:
    static QString demoEmail() { return QStringLiteral("demo@vantrel.test"); }
    static QString demoPassword() { return QStringLiteral("api-test-password"); }

    explicit StandinPanel(const QString &kind)
    {
        m_process.setProgram(QStringLiteral(VANTREL_BIN_DIR) + QStringLiteral("/PanelStandin"));
        using namespace Qt::StringLiterals;
        // Port 0 leaves the choice to the system, and a fresh temporary directory holds the data,
        // so panels do not share state. The password given here is the one the tests log in with.
        m_process.setArguments({u"--port"_s, u"0"_s, u"--data"_s, m_data.path(), u"--kind"_s, kind,
            u"--kdf-iterations"_s, u"1000"_s, u"--demo-password"_s, demoPassword(), u"--no-email-verify"_s});
        m_process.start();
        QByteArray out;
        static const QRegularExpression listening(
            QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
        // Output can arrive in pieces, so it is gathered and the whole text is searched again each
        // time. The wait ends early if the process dies and after 20 seconds at the latest. The
        // result is not reported, so callers must check that port() is not 0.
        [[maybe_unused]] const bool started = QTest::qWaitFor(
            [&] {
                out += m_process.readAllStandardOutput();
                const auto match = listening.match(QString::fromUtf8(out));
                if (match.hasMatch()) {
                    m_port = match.captured(1).toUShort();
                }
                return m_port != 0 || m_process.state() == QProcess::NotRunning;
            },
            20000);
    }
    ~StandinPanel()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    quint16 port() const { return m_port; }
    QString apiUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(m_port); }

    // The code the panel "mailed" for a purpose ("register" or "reset"), read from its loopback
    // outbox by a client that is not ours; empty when none was sent.
    QString mailedCode(const QString &email, const QString &purpose) const
    {
        // With -G curl puts the encoded fields into the query of a GET, so an "@" or "+" in the
        // address arrives intact.
        const auto run = standin::test::runCurl({"-G",
            QStringLiteral("http://127.0.0.1:%1/_standin/mail").arg(m_port).toStdString(), "--data-urlencode",
            "email=" + email.toStdString(), "--data-urlencode", "purpose=" + purpose.toStdString()});
        // With exceptions switched off, unreadable output gives a discarded value, which is not an
        // object and so ends as an empty string.
        const auto answer = nlohmann::json::parse(run.output, nullptr, false);
        // Every level is checked before it is indexed, because operator[] on a const JSON object
        // requires the key to exist.
        const auto *code = answer.is_object() && answer.contains("data") && answer["data"].is_object()
                && answer["data"].contains("code")
            ? &answer["data"]["code"]
            : nullptr;
        return code && code->is_string() ? QString::fromStdString(code->get<std::string>()) : QString();
    }

private:
    // Declared before the process and therefore destroyed after it, so the directory is removed
    // only once the process is gone.
    QTemporaryDir m_data;
    QProcess m_process;
    quint16 m_port = 0;
};

// The target is kept as it came over the wire, with its query and percent-encoding, so tests can
// check the escaping.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;
    std::map<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

// A loopback HTTP server that records every request and answers it as the
// handler says; a handler that gives an empty answer leaves the request
// hanging, as a stalled panel does.
class RecordingServer final : public QObject {
public:
    using Handler = std::function<QByteArray(const RecordedRequest &)>;

    explicit RecordingServer(Handler handler)
        : m_handler(std::move(handler))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path = {}) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(port()) + path;
    }

    QList<RecordedRequest> requests;

    static QByteArray answer(int status, const QByteArray &json)
    {
        // The connection stays open after a reply, so the client needs the Content-Length to know
        // where the body ends.
        return "HTTP/1.1 " + QByteArray::number(status)
            + " X\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(json.size())
            + "\r\n\r\n" + json;
    }

private:
    void read(QTcpSocket *socket)
    {
        // Bytes are kept per socket, since a request may arrive in several reads and one read may
        // hold more than one request.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            RecordedRequest request;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> start = lines.first().trimmed().split(' ');
            request.method = start.value(0);
            request.target = start.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0) {
                    // Names are lower-cased for lookup. If a header is repeated, the last value
                    // stays.
                    request.headers[lines[i].left(colon).trimmed().toLower()]
                        = lines[i].mid(colon + 1).trimmed();
                }
            }
            const qsizetype length = request.headers.count("content-length")
                ? request.headers["content-length"].toLongLong()
                : 0;
            // The 4 is the blank line that ends the headers: with end at 100 and a length of 20,
            // the request is complete at 124 bytes. Until then it stays in the buffer for the next
            // read.
            if (buffer.size() < end + 4 + length) {
                return;
            }
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            // Recorded before the handler runs, so a request left hanging is counted too.
            requests.append(request);
            const QByteArray reply = m_handler(request);
            if (!reply.isEmpty()) {
                socket->write(reply);
            }
        }
    }

    Handler m_handler;
    QTcpServer m_server;
    std::map<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace vantrel::panel::test
