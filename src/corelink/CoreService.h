#pragma once

#include "async/Clock.h"
#include "async/Lifetime.h"
#include "async/SafeCompleter.h"
#include "async/TimerHandle.h"
#include "corelink/CoreEvents.h"
#include "corelink/CoreHandlerInterface.h"
#include "corelink/HelperClient.h"
#include "corelink/PeerProcess.h"
#include "model/CoreLinkRecords.h"
#include "platform/CommonPrint.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QProcess;
class QTcpServer;
class QTcpSocket;

namespace vantrel::corelink {

// Ends the process after a failure it cannot run without; `why` says what failed.
using FatalHandler = std::function<void(const QString &why)>;
// Logs why and exits with status 1.
FatalHandler exitOnFatal(const platform::CommonPrint &print);

// Whether the connected core is set up, as whoever owns the core's life says.
enum class CoreSetUp {
    // No core, and none is coming: what needs a set-up core fails at once.
    none,
    // A core is being started, brought back or set up: what needs one waits for it, within a
    // limit.
    coming,
    // The core connected now is set up. A core that connects after it is not, until told.
    ready,
};

struct CoreServiceOptions {
    async::Clock &clock;
    const platform::CommonPrint &print;
    HelperClient &helper;
    CoreEventManager &events;
    // The core executable started as the client's own child, and the one the helper's core must be.
    QString corePath;
    FatalHandler fatal;
    // Why a connection is not the core a start waits for; none when it is. Called on a worker:
    // it reads the system's tables. Empty: peerRefusal.
    std::function<std::optional<PeerRefusal>(const ExpectedPeer &, quint16 serverPort, const PeerEnd &)>
        judgePeer = {};
    // The longest line the core may send; a longer one is dropped, and the lines after it are read.
    qsizetype maxLineBytes = 64 * 1024 * 1024;
};

// The client's end of the private link to the core: a loopback server that the core connects
// back to, one JSON object per line in each direction, answers matched to requests by id, and
// answers without an id turned into events. Once told how the core's set-up stands, it holds
// every request that needs a set-up core until the connected core is set up: a core that has just
// connected refuses them until it is initialised.
class CoreService final : public QObject, public CoreHandlerInterface {
public:
    explicit CoreService(CoreServiceOptions options, QObject *parent = nullptr);
    ~CoreService() override;

    // Starts a core and returns the empty text once it has connected back.
    QCoro::Task<QString> preload();
    // Throws CoreLinkError when the core does not connect back within 10 s, and the start error
    // when the executable cannot be started.
    QCoro::Task<void> start();
    // Sends one request and waits for its answer; nothing on every failure. A request that needs
    // a set-up core waits for one first (see setCoreSetUp).
    QCoro::Task<std::optional<model::ActionResult>> invoke(model::ActionMethod method, model::Json data,
        std::optional<async::Duration> timeout = std::nullopt, Expect expect = Expect::any);
    QCoro::Task<std::optional<model::ActionResult>> _invoke(model::ActionMethod method, model::Json data,
        std::optional<async::Duration> timeout = std::nullopt, Expect expect = Expect::any) override;
    // Completes the waiting request of the answer, or raises the event it carries. The answer is
    // handed on, not copied.
    void handleResult(model::ActionResult result);
    // Drops the core socket, ends every pending request, stops the core. The port stays open.
    QCoro::Task<bool> shutdown();
    // Drops the core socket and ends every pending request at once, leaving the core process to
    // the shutdown or the destruction that follows: what waited on the link goes on now.
    void endLink();
    // As shutdown, then closes the port; for the exit path, and harmless twice.
    QCoro::Task<bool> destroy();

    // Told by whoever owns the core's life, at every change. Until it is first told, the link
    // sends every request to whatever core is connected, for those who drive a core themselves.
    void setCoreSetUp(CoreSetUp state);
    // The requests of the set-up itself and of the core's end go to a core not set up yet.
    static bool needsSetUp(model::ActionMethod method);

    // A core socket is current (it may have ended; the crash handling then shuts the link down).
    bool isCompleted() const { return m_socket != nullptr; }
    // Moves on whenever a core socket goes: together with isCompleted it tells one connected
    // core from the next.
    quint64 linkGeneration() const { return m_generation; }
    // The connected core is the client's own child, so it has the user's rights and not the
    // helper's; false while no core is connected.
    bool coreRunsAsOwnChild() const { return m_socket != nullptr && !m_coreProcess.isNull(); }
    // The last start asked the helper service for the core and was refused.
    bool helperRefusedLastStart() const { return m_helperRefused; }
    // The last connection the latest start refused as not its core, for telling the user whose it
    // was when the core never came.
    struct RefusedPeer {
        PeerEnd peer;
        PeerRefusal refusal;
    };
    const std::optional<RefusedPeer> &lastRefusedPeer() const { return m_lastRefusedPeer; }
    // The bound port, 0 before binding.
    quint16 port() const;
    int pendingCount() const { return static_cast<int>(m_pending.size()); }

private:
    struct Pending {
        std::shared_ptr<async::Completer<model::ActionResult>> completer;
        Expect expect = Expect::any;
    };
    // One line of the core, decoded; no result when the line is no answer.
    struct DecodedLine {
        std::optional<model::ActionResult> result;
        bool malformedUtf8 = false;
    };

    void bind(int attempt);
    QCoro::Task<QTcpServer *> serverReady();
    QCoro::Task<QTcpSocket *> socketReady(async::Duration limit, const char *what);
    QCoro::Task<void> waitForConnectBack(ExpectedPeer peer);
    // True once a request of `method` may go to the connected core; logs why not.
    QCoro::Task<bool> holdForSetUp(model::ActionMethod method);
    // True once the connected core is set up; false when none is coming any more.
    QCoro::Task<bool> waitForSetUp();
    bool setUpCoreConnected() const;
    void onNewConnection();
    // Judges a connection off the interface thread, then takes or refuses it.
    QCoro::Task<void> judge(QPointer<QTcpSocket> socket, PeerEnd peer, ExpectedPeer expected);
    void refuse(QTcpSocket *socket, const PeerEnd &peer, const QString &why);
    void attach(QTcpSocket *socket);
    void dropSocket();
    void onReadyRead(QTcpSocket *socket);
    // Adds a piece of the unfinished line, or drops the line once it is longer than allowed.
    void keepPiece(const QByteArray &piece);
    static DecodedLine decodeLine(const QByteArrayList &pieces);
    void handleLines();
    QCoro::Task<void> decodeOnWorker(QByteArrayList pieces, quint64 generation);
    void deliver(DecodedLine decoded);
    void onSocketEnded(QTcpSocket *socket);
    void stopChild();
    void log(const QString &text, model::LogLevel level) const;

    async::Clock &m_clock;
    const platform::CommonPrint &m_print;
    HelperClient &m_helper;
    CoreEventManager &m_events;
    QString m_corePath;
    FatalHandler m_fatal;
    std::function<std::optional<PeerRefusal>(const ExpectedPeer &, quint16, const PeerEnd &)> m_judgePeer;
    qsizetype m_maxLineBytes;

    QTcpServer *m_server = nullptr;
    std::shared_ptr<async::detail::SharedOutcome<QTcpServer *>> m_serverReady;
    std::shared_ptr<async::detail::SharedOutcome<QTcpSocket *>> m_socketReady;
    QTcpSocket *m_socket = nullptr;
    // Bumped whenever the current socket goes, so that a line decoded for it is dropped.
    quint64 m_generation = 0;
    // The unfinished last line, in the pieces it came in: a long line comes in many reads, and
    // is joined once, when it is whole (on a worker when it is long).
    QByteArrayList m_partial;
    qsizetype m_partialBytes = 0;
    // The rest of a line too long to keep is skipped up to its end.
    bool m_skippingLine = false;
    // Whole lines not yet handed on, in the core's order. While a long line is decoded on a
    // worker, the lines after it wait here, so that answers and events keep the core's order.
    std::deque<QByteArrayList> m_lines;
    bool m_decoding = false;
    bool m_readQueued = false;
    QHash<QString, Pending> m_pending;
    QPointer<QProcess> m_coreProcess;
    bool m_helperRefused = false;
    // Set only while a start waits for its core to connect back.
    std::optional<ExpectedPeer> m_expectedPeer;
    std::optional<RefusedPeer> m_lastRefusedPeer;
    async::TimerHandle m_bindRetry;
    // As last told; nothing until the first word.
    std::optional<CoreSetUp> m_setUp;
    // The link generation of the core that was said to be set up.
    std::optional<quint64> m_setUpGeneration;
    // Resolved and replaced at every word, so that held requests look again.
    std::shared_ptr<async::detail::SharedOutcome<bool>> m_setUpWord;
    // Last: it ends once the destructor has told its waiters, so a start or a wait that ends
    // after the service went leaves it alone.
    async::Lifetime m_lifetime;
};

} // namespace vantrel::corelink
