#include "corelink/CoreService.h"

#include "async/RunOnWorker.h"
#include "async/UncaughtError.h"
#include "async/WithTimeout.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <cstdlib>
#include <random>
#include <utility>

namespace vantrel::corelink {

using namespace std::chrono_literals;
using model::ActionMethod;
using model::Json;
using model::LogLevel;

namespace {

constexpr int kBindAttempts = 3;
constexpr auto kBindRetryDelay = 200ms;
constexpr auto kConnectLimit = 10s;
// How long a request waits for a core being started or brought back to be set up: as long as it
// waited for a core to connect before. A restart's core is set up within a second or two, and a
// crash's reconnect waits 2 to 6 s before it starts one. No longer: a step that waits on the
// request may hold the reconnect back (the reconnect waits for the try before it, whose own apply
// asks the core that went), and every such wait costs that much before the next core comes.
constexpr auto kSetUpLimit = 10s;
// Lines longer than this are decoded on a worker: a proxy map or a configuration of several
// megabytes would hold the event loop for tens of milliseconds.
constexpr qsizetype kWorkerLineBytes = 64 * 1024;
// What the socket takes in at a time: a long answer is read in many short turns of the event
// loop rather than copied in one go.
constexpr qint64 kReadChunkBytes = 256 * 1024;

bool matches(Expect expect, const Json &data)
{
    switch (expect) {
    case Expect::any:
        return true;
    case Expect::boolean:
        return data.is_boolean();
    case Expect::text:
        return data.is_string();
    case Expect::object:
        return data.is_object();
    }
    return false;
}

QString methodName(ActionMethod method)
{
    return model::enumQtText(method);
}

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The part of a request id after "#": microseconds since the epoch and eight random letters.
// The generator is seeded once; seeding one per id cost half of the link's time under load.
QString requestIdSuffix()
{
    static std::mt19937 generator {std::random_device {}()};
    std::uniform_int_distribution<int> letter(0, 25);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    QString out = QString::number(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    for (int i = 0; i < 8; ++i) {
        out += QChar(u'a' + letter(generator));
    }
    return out;
}

} // namespace

FatalHandler exitOnFatal(const platform::CommonPrint &print)
{
    return [&print](const QString &why) {
        print.log(why, LogLevel::error);
        std::exit(EXIT_FAILURE);
    };
}

CoreService::CoreService(CoreServiceOptions options, QObject *parent)
    : QObject(parent)
    , m_clock(options.clock)
    , m_print(options.print)
    , m_helper(options.helper)
    , m_events(options.events)
    , m_corePath(std::move(options.corePath))
    , m_fatal(options.fatal ? std::move(options.fatal) : exitOnFatal(options.print))
    , m_judgePeer(options.judgePeer
              ? std::move(options.judgePeer)
              : [](const ExpectedPeer &expected, quint16 serverPort,
                    const PeerEnd &peer) { return peerRefusal(expected, serverPort, peer); })
    , m_maxLineBytes(options.maxLineBytes)
    , m_serverReady(std::make_shared<async::detail::SharedOutcome<QTcpServer *>>())
    , m_socketReady(std::make_shared<async::detail::SharedOutcome<QTcpSocket *>>())
    , m_setUpWord(std::make_shared<async::detail::SharedOutcome<bool>>())
{
    bind(1);
}

CoreService::~CoreService()
{
    // Everything still waiting on the link ends now, as it would at a shutdown; a wait left
    // suspended would keep its coroutine alive for good.
    for (const Pending &entry : std::exchange(m_pending, {})) {
        async::safeCompleter(*entry.completer);
    }
    m_serverReady->resolve(nullptr);
    m_socketReady->resolve(nullptr);
    if (m_setUp) {
        // What waits for a set-up core hears that none comes.
        setCoreSetUp(CoreSetUp::none);
    }
    // Cores that were killed but not yet reaped go with the service.
    for (QProcess *process : findChildren<QProcess *>()) {
        disconnect(process, nullptr, this, nullptr);
        process->kill();
        process->waitForFinished(1000);
    }
}

quint16 CoreService::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void CoreService::log(const QString &text, LogLevel level) const
{
    m_print.log(text, level);
}

void CoreService::bind(int attempt)
{
    auto *server = new QTcpServer(this);
    // Port 0: the system picks a free port. No address sharing is asked for, so nothing else can
    // bind the same port beside this server.
    if (server->listen(QHostAddress::LocalHost, 0)) {
        m_server = server;
        connect(server, &QTcpServer::newConnection, this, &CoreService::onNewConnection);
        m_serverReady->resolve(server);
        return;
    }
    const QString error = server->errorString();
    delete server;
    if (attempt >= kBindAttempts) {
        m_fatal(QStringLiteral("No loopback port for the core link after %1 attempts: %2")
                    .arg(kBindAttempts)
                    .arg(error));
        return;
    }
    m_bindRetry = m_clock.singleShot(kBindRetryDelay, this, [this, attempt] { bind(attempt + 1); });
}

QCoro::Task<QTcpServer *> CoreService::serverReady()
{
    const auto outcome = m_serverReady;
    QTcpServer *server = co_await outcome->wait();
    if (!server) {
        throw CoreLinkError("coreLinkClosed");
    }
    co_return server;
}

QCoro::Task<QTcpSocket *> CoreService::socketReady(async::Duration limit, const char *what)
{
    const auto outcome = m_socketReady;
    auto waiting = async::withTimeout(m_clock, async::detail::awaitOutcome(outcome), limit,
        [what]() -> QTcpSocket * { throw CoreLinkError(what); });
    QTcpSocket *socket = co_await waiting;
    if (!socket) {
        throw CoreLinkError("coreLinkClosed");
    }
    co_return socket;
}

QCoro::Task<QString> CoreService::preload()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto ready = serverReady();
    co_await ready;
    alive.throwIfCancelled();
    auto starting = start();
    co_await starting;
    co_return QString();
}

QCoro::Task<void> CoreService::start()
{
    const async::CancellationToken alive = m_lifetime.token();
    if (m_coreProcess) {
        auto stopping = shutdown();
        co_await stopping;
        alive.throwIfCancelled();
    }
    auto ready = serverReady();
    QTcpServer *server = co_await ready;
    alive.throwIfCancelled();
    const QString portText = QString::number(server->serverPort());
    m_helperRefused = false;
    m_lastRefusedPeer.reset();

    auto checking = m_helper.checkIsAdmin();
    const bool helperRuns = co_await checking;
    alive.throwIfCancelled();
    if (helperRuns) {
        // The helper's core may connect back before the helper answers.
        m_expectedPeer = ExpectedPeer {std::nullopt, m_corePath};
        auto starting = m_helper.startCore(portText);
        const bool started = co_await starting;
        alive.throwIfCancelled();
        if (!started) {
            m_expectedPeer.reset();
            m_helperRefused = true;
            // TUN needs the helper's rights; the child started below has the user's alone.
            log(QStringLiteral("The helper service refused to start the core; it runs as the client's own "
                               "process, without the helper's rights"),
                LogLevel::warning);
        } else {
            auto connecting = waitForConnectBack(ExpectedPeer {std::nullopt, m_corePath});
            co_await connecting;
            alive.throwIfCancelled();
            co_return;
        }
    }

    auto *process = new QProcess(this);
    process->setProgram(m_corePath);
    process->setArguments({portText});
    const auto forward = [this, process](QByteArray (QProcess::*read)()) {
        // Chunks go out as the core wrote them, neither joined nor split.
        const QString chunk = QString::fromUtf8((process->*read)());
        if (!chunk.isEmpty()) {
            log(chunk, LogLevel::warning);
        }
    };
    connect(process, &QProcess::readyReadStandardOutput, this,
        [forward] { forward(&QProcess::readAllStandardOutput); });
    connect(process, &QProcess::readyReadStandardError, this,
        [forward] { forward(&QProcess::readAllStandardError); });
    // Started synchronously (a fork and exec), so that the child's id is known before the event
    // loop can deliver its connection.
    process->start();
    if (!process->waitForStarted()) {
        const QString why = process->errorString();
        process->deleteLater();
        throw CoreLinkError("coreNotStarted: " + why.toStdString());
    }
    m_coreProcess = process;
    auto connecting = waitForConnectBack(ExpectedPeer {process->processId(), std::nullopt});
    co_await connecting;
}

QCoro::Task<void> CoreService::waitForConnectBack(ExpectedPeer peer)
{
    const async::CancellationToken alive = m_lifetime.token();
    m_expectedPeer = std::move(peer);
    try {
        auto waiting = socketReady(kConnectLimit, "coreNoAnswer");
        co_await waiting;
        alive.throwIfCancelled();
    } catch (...) {
        alive.throwIfCancelled();
        m_expectedPeer.reset();
        throw;
    }
    m_expectedPeer.reset();
}

void CoreService::onNewConnection()
{
    while (m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        const PeerEnd peer {socket->peerAddress(), socket->peerPort()};
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
            refuse(socket, peer, QStringLiteral("a core is connected"));
        } else if (!m_expectedPeer) {
            refuse(socket, peer, QStringLiteral("no core is being started"));
        } else {
            async::detach(judge(QPointer<QTcpSocket>(socket), peer, *m_expectedPeer));
        }
    }
}

QCoro::Task<void> CoreService::judge(QPointer<QTcpSocket> socket, PeerEnd peer, ExpectedPeer expected)
{
    const QPointer<CoreService> self(this);
    const quint16 serverPort = m_server->serverPort();
    std::optional<PeerRefusal> judged;
    // The judgment reads the system's tables and may walk every process: on a worker, so that a
    // connection that comes again and again while a start waits never holds the interface.
    try {
        auto judging = async::runOnWorker(m_judgePeer, expected, serverPort, peer);
        judged = co_await judging;
    } catch (const std::exception &e) {
        judged = PeerRefusal {QStringLiteral("it could not be judged: ") + errorText(e)};
    }
    if (!self || !socket) {
        co_return;
    }
    if (judged && m_expectedPeer == expected) {
        m_lastRefusedPeer = RefusedPeer {peer, *judged};
    }
    std::optional<QString> refusal;
    if (judged) {
        refusal = judged->why;
    }
    // What holds now: another core may have come meanwhile, or the start may be over.
    if (!refusal) {
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
            refusal = QStringLiteral("a core is connected");
        } else if (m_expectedPeer != expected) {
            refusal = QStringLiteral("the start it came for is over");
        } else if (socket->state() != QAbstractSocket::ConnectedState) {
            refusal = QStringLiteral("it closed before it was judged");
        }
    }
    if (refusal) {
        refuse(socket, peer, *refusal);
        co_return;
    }
    attach(socket);
}

void CoreService::refuse(QTcpSocket *socket, const PeerEnd &peer, const QString &why)
{
    log(QStringLiteral("Core link refused a connection from %1: %2").arg(peerText(peer), why),
        LogLevel::warning);
    socket->abort();
    socket->deleteLater();
}

void CoreService::attach(QTcpSocket *socket)
{
    dropSocket();
    m_expectedPeer.reset();
    m_socket = socket;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setReadBufferSize(kReadChunkBytes);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onSocketEnded(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError) {
            log(QStringLiteral("Core socket error: ") + socket->errorString(), LogLevel::warning);
        }
    });
    m_socketReady->resolve(socket);
    if (m_socket == socket && socket->bytesAvailable() > 0) {
        onReadyRead(socket);
    }
}

void CoreService::dropSocket()
{
    if (!m_socket) {
        return;
    }
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    m_socketReady = std::make_shared<async::detail::SharedOutcome<QTcpSocket *>>();
    ++m_generation;
    m_partial.clear();
    m_partialBytes = 0;
    m_skippingLine = false;
    m_lines.clear();
    m_decoding = false;
    // Nothing this socket does from now on is the core's doing: its end is no crash.
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void CoreService::onReadyRead(QTcpSocket *socket)
{
    if (socket != m_socket) {
        return;
    }
    // Lines are cut on bytes and each whole line decoded on its own, so a character split
    // across two reads stays whole. A bounded amount per turn of the event loop: the rest of a
    // long answer is read in the turns after, so that it never holds the loop for long.
    const QByteArray data = socket->read(kReadChunkBytes);
    const char *bytes = data.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r') {
            continue;
        }
        keepPiece(data.mid(start, i - start));
        if (!m_partial.isEmpty()) {
            m_lines.push_back(std::exchange(m_partial, {}));
        }
        m_partialBytes = 0;
        m_skippingLine = false;
        start = i + 1;
    }
    keepPiece(data.mid(start));
    handleLines();
    if (socket == m_socket && socket->bytesAvailable() > 0 && !m_readQueued) {
        m_readQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this, next = QPointer<QTcpSocket>(socket)] {
                m_readQueued = false;
                if (next) {
                    onReadyRead(next);
                }
            },
            Qt::QueuedConnection);
    }
}

void CoreService::keepPiece(const QByteArray &piece)
{
    if (piece.isEmpty() || m_skippingLine) {
        return;
    }
    // Whatever the core is, a line without end would hold the client's memory without end.
    if (piece.size() > m_maxLineBytes - m_partialBytes) {
        log(QStringLiteral("Core socket error: a line longer than %1 bytes was dropped").arg(m_maxLineBytes),
            LogLevel::warning);
        m_partial.clear();
        m_partialBytes = 0;
        m_skippingLine = true;
        return;
    }
    m_partial.append(piece);
    m_partialBytes += piece.size();
}

CoreService::DecodedLine CoreService::decodeLine(const QByteArrayList &pieces)
{
    DecodedLine decoded;
    const QByteArray trimmed = (pieces.size() == 1 ? pieces.front() : pieces.join()).trimmed();
    if (trimmed.isEmpty()) {
        return decoded;
    }
    Json json = Json::parse(trimmed.constData(), trimmed.constData() + trimmed.size(), nullptr, false);
    if (json.is_discarded()) {
        // Malformed UTF-8 comes back changed from a round trip through the lenient decoder.
        decoded.malformedUtf8 = QString::fromUtf8(trimmed).toUtf8() != trimmed;
        return decoded;
    }
    if (!json.is_object()) {
        return decoded;
    }
    try {
        decoded.result = model::readActionResult(std::move(json));
    } catch (const model::ReadError &) {
        // a method, code or id outside the record's rules
    }
    return decoded;
}

void CoreService::handleLines()
{
    const quint64 generation = m_generation;
    while (!m_decoding && !m_lines.empty() && generation == m_generation) {
        QByteArrayList pieces = std::move(m_lines.front());
        m_lines.pop_front();
        qsizetype size = 0;
        for (const QByteArray &piece : pieces) {
            size += piece.size();
        }
        if (size > kWorkerLineBytes) {
            m_decoding = true;
            async::detach(decodeOnWorker(std::move(pieces), generation));
            return;
        }
        // An answer's handler may shut the link down; the loop then ends with the socket's lines.
        deliver(decodeLine(pieces));
    }
}

QCoro::Task<void> CoreService::decodeOnWorker(QByteArrayList pieces, quint64 generation)
{
    const QPointer<CoreService> self(this);
    std::optional<DecodedLine> decoded;
    try {
        auto decoding = async::runOnWorker(&CoreService::decodeLine, std::move(pieces));
        decoded.emplace(co_await decoding);
    } catch (const std::exception &e) {
        if (self) {
            log(QStringLiteral("Core socket error: a line could not be decoded: ") + errorText(e),
                LogLevel::warning);
        }
    }
    // Nothing the dropped socket said counts any more, and the lines after it are gone too.
    if (!self || generation != m_generation) {
        co_return;
    }
    m_decoding = false;
    if (decoded) {
        deliver(std::move(*decoded));
    }
    handleLines();
}

void CoreService::deliver(DecodedLine decoded)
{
    if (decoded.malformedUtf8) {
        log(QStringLiteral("Core socket error: a line is not valid UTF-8"), LogLevel::warning);
    }
    if (decoded.result) {
        handleResult(std::move(*decoded.result));
    }
}

void CoreService::handleResult(model::ActionResult result)
{
    std::optional<Pending> entry;
    if (result.id && !result.id->isEmpty()) {
        const auto found = m_pending.find(*result.id);
        if (found != m_pending.end()) {
            entry = found.value();
            m_pending.erase(found);
        }
    }
    try {
        // An event has the empty id, so it never answers a pending request.
        if (result.isEvent()) {
            m_events.sendEvent(std::move(result).event());
        } else if (entry) {
            if (result.method != ActionMethod::getConfig && !matches(entry->expect, result.data.value)) {
                // The kind only: answers carry URLs whose queries may hold tokens.
                throw CoreLinkError("the answer to " + methodName(result.method).toStdString()
                    + " has data of the wrong kind: " + result.data.value.type_name());
            }
            entry->completer->resolve(std::move(result));
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("Handle core result failed: ") + errorText(e), LogLevel::warning);
        if (entry) {
            async::safeCompleter(*entry->completer);
        }
    }
}

void CoreService::onSocketEnded(QTcpSocket *socket)
{
    if (socket != m_socket) {
        return;
    }
    // The dead socket stays current until the crash handling shuts the link down.
    m_events.sendEvent(model::CoreEvent {model::CoreEventType::crash, model::AnyJson {Json("socket done")}});
}

QCoro::Task<std::optional<model::ActionResult>> CoreService::_invoke(
    ActionMethod method, Json data, std::optional<async::Duration> timeout, Expect expect)
{
    auto call = invoke(method, std::move(data), timeout, expect);
    co_return co_await call;
}

bool CoreService::needsSetUp(ActionMethod method)
{
    switch (method) {
    case ActionMethod::initClash:
    case ActionMethod::getIsInit:
    case ActionMethod::shutdown:
        return false;
    default:
        return true;
    }
}

void CoreService::setCoreSetUp(CoreSetUp state)
{
    m_setUp = state;
    // Only the core connected now is set up, never one that connects after it.
    m_setUpGeneration.reset();
    if (state == CoreSetUp::ready && m_socket) {
        m_setUpGeneration = m_generation;
    }
    const auto word = std::exchange(m_setUpWord, std::make_shared<async::detail::SharedOutcome<bool>>());
    word->resolve(true);
}

bool CoreService::setUpCoreConnected() const
{
    return m_setUp == CoreSetUp::ready && m_socket && m_setUpGeneration == m_generation;
}

QCoro::Task<bool> CoreService::waitForSetUp()
{
    const async::CancellationToken alive = m_lifetime.token();
    // Every word is looked at; the last one, from the destructor, is `none`.
    while (m_setUp != CoreSetUp::none && !setUpCoreConnected()) {
        const auto word = m_setUpWord;
        co_await word->wait();
        alive.throwIfCancelled();
    }
    co_return setUpCoreConnected();
}

QCoro::Task<bool> CoreService::holdForSetUp(ActionMethod method)
{
    const async::CancellationToken alive = m_lifetime.token();
    if (!m_setUp || !needsSetUp(method)) {
        try {
            auto waiting = socketReady(kConnectLimit, "no core connected within 10 s");
            co_await waiting;
            alive.throwIfCancelled();
        } catch (const std::exception &e) {
            alive.throwIfCancelled();
            log(QStringLiteral("Invoke pre ") + methodName(method) + QStringLiteral(" timeout ")
                    + errorText(e),
                LogLevel::error);
            co_return false;
        }
        co_return true;
    }
    if (m_setUp != CoreSetUp::none && !setUpCoreConnected()) {
        // Looked at and sent in one turn once the word comes: nothing can come between.
        auto waiting = async::withTimeout(m_clock, waitForSetUp(), kSetUpLimit, [] { return false; });
        co_await waiting;
        alive.throwIfCancelled();
    }
    if (setUpCoreConnected()) {
        co_return true;
    }
    if (m_setUp == CoreSetUp::none) {
        // No core is a state the client knows and shows, not a fault of the link.
        log(QStringLiteral("Invoke ") + methodName(method) + QStringLiteral(" not sent: no core is running"),
            LogLevel::debug);
    } else {
        log(QStringLiteral("Invoke ") + methodName(method)
                + QStringLiteral(" not sent: the core was not set up within 10 s"),
            LogLevel::warning);
    }
    co_return false;
}

QCoro::Task<std::optional<model::ActionResult>> CoreService::invoke(
    ActionMethod method, Json data, std::optional<async::Duration> timeout, Expect expect)
{
    const QString name = methodName(method);
    auto holding = holdForSetUp(method);
    const bool mayGo = co_await holding;
    if (!mayGo) {
        co_return std::nullopt;
    }
    const QString id = name + u'#' + requestIdSuffix();
    auto completer = async::makeCompleter<model::ActionResult>();
    m_pending.insert(id, Pending {completer, expect});

    std::string line
        = model::writeRecord(model::Action {method, model::AnyJson {std::move(data)}, id}).dump();
    line += '\n';
    try {
        auto waiting = socketReady(kConnectLimit, "no core connected within 10 s");
        QTcpSocket *socket = co_await waiting;
        if (socket->state() != QAbstractSocket::ConnectedState) {
            throw CoreLinkError("coreLinkClosed");
        }
        if (socket->write(line.data(), static_cast<qint64>(line.size()))
            != static_cast<qint64>(line.size())) {
            throw CoreLinkError(socket->errorString().toStdString());
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("Invoke ") + name + QStringLiteral(" failed: ") + errorText(e), LogLevel::warning);
        m_pending.remove(id);
        async::safeCompleter(*completer);
        co_return std::nullopt;
    }

    // The caller stops waiting at the limit; the entry goes 300 ms later, so that an answer on its
    // way still finds it. Only an unanswered request needs that grace timer: an answered one left
    // the table already, and a timer per answered request would pile up for 180 s each.
    auto answering = async::withTimeout(m_clock, async::detail::takeOutcome(completer),
        timeout.value_or(async::kDefaultTimeout), [] { return std::optional<model::ActionResult>(); });
    std::optional<model::ActionResult> answer = co_await answering;
    if (!answer && m_pending.contains(id)) {
        QPointer<CoreService> self(this);
        async::detail::fireAndForget(m_clock, async::kCleanupGrace, [self, id, completer] {
            if (self) {
                const auto found = self->m_pending.constFind(id);
                if (found != self->m_pending.cend() && found->completer == completer) {
                    self->m_pending.remove(id);
                }
            }
            async::safeCompleter(*completer);
        });
    }
    co_return std::move(answer);
}

void CoreService::stopChild()
{
    QProcess *process = m_coreProcess.data();
    m_coreProcess = nullptr;
    if (!process) {
        return;
    }
    disconnect(process, nullptr, this, nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

void CoreService::endLink()
{
    dropSocket();
    m_expectedPeer.reset();
    const auto pending = std::exchange(m_pending, {});
    for (const Pending &entry : pending) {
        async::safeCompleter(*entry.completer);
    }
}

QCoro::Task<bool> CoreService::shutdown()
{
    endLink();
    // The helper may run a core that this client did not start; it is asked every time. The own
    // child goes first: a helper that is slow to answer must not keep it running past the exit.
    auto stopping = m_helper.stopCore();
    stopChild();
    co_await stopping;
    co_return true;
}

QCoro::Task<bool> CoreService::destroy()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto ready = serverReady();
    co_await ready;
    alive.throwIfCancelled();
    auto stopping = shutdown();
    co_await stopping;
    alive.throwIfCancelled();
    if (m_server) {
        m_server->close();
    }
    co_return true;
}

} // namespace vantrel::corelink
