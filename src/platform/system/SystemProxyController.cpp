#include "platform/system/SystemProxyController.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMetaObject>
#include <QTcpSocket>

#include <QCoroSignal>

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace vantrel::platform::system {

namespace {

// Resumes on the next event-loop turn, so that whatever the caller asks right
// after queueing a change is already known when the change begins. Yields
// whether the controller still exists then: one destroyed with a change queued
// must not be touched by it.
struct NextTurn {
    std::weak_ptr<const bool> alive;

    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    bool await_resume() const noexcept { return !alive.expired(); }
};

} // namespace

QCoro::Task<bool> supportsSocks5(async::Clock &clock, int port, ProbeTiming timing)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));
    // Watched state by state, so that a refused connection ends the attempt at
    // once instead of at the limit.
    const auto connectBy = clock.now() + timing.connectLimit;
    while (socket.state() != QAbstractSocket::ConnectedState) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(connectBy - clock.now());
        if (socket.state() == QAbstractSocket::UnconnectedState
            || left <= std::chrono::milliseconds::zero()) {
            co_return false;
        }
        auto changed = qCoro(&socket, &QAbstractSocket::stateChanged, left);
        if (!co_await std::move(changed)) {
            co_return false;
        }
    }
    // Version 5, two methods: none, and user name with password.
    socket.write(QByteArray::fromHex("05020002"));
    socket.flush();
    const auto answerBy = clock.now() + timing.answerLimit;
    while (socket.bytesAvailable() < 2) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(answerBy - clock.now());
        if (left <= std::chrono::milliseconds::zero() || socket.state() != QAbstractSocket::ConnectedState) {
            co_return false;
        }
        // The signal, not QCoro's compiled waitForReadyRead, as with the state above.
        auto reading = qCoro(&socket, &QIODevice::readyRead, left);
        if (!(co_await std::move(reading)).has_value()) {
            co_return false;
        }
    }
    const QByteArray answer = socket.read(2);
    socket.abort();
    // A server that insists on a password is no use to other programs.
    co_return answer.at(0) == 5 && answer.at(1) == 0;
}

QCoro::Task<bool> isLocalMixedProxyReady(
    async::Clock &clock, int port, ProbeTiming timing, std::function<bool()> keepGoing)
{
    if (port <= 0 || port > 65535 || timing.attempts <= 0) {
        co_return false;
    }
    for (int attempt = 1; attempt <= timing.attempts; ++attempt) {
        if (keepGoing && !keepGoing()) {
            co_return false;
        }
        auto attemptTask = supportsSocks5(clock, port, timing);
        if (co_await std::move(attemptTask)) {
            co_return true;
        }
        if (attempt < timing.attempts) {
            co_await clock.sleep(timing.retryDelay);
        }
    }
    co_return false;
}

SystemProxyController::SystemProxyController(async::Clock &clock, ProxyChannel &channel, Probe probe)
    : m_clock(clock)
    , m_channel(channel)
    , m_probe(std::move(probe))
{
    if (!m_probe) {
        m_probe = [this](int port, std::function<bool()> keepGoing) {
            return isLocalMixedProxyReady(m_clock, port, {}, std::move(keepGoing));
        };
    }
}

QCoro::Task<bool> SystemProxyController::start(int port, QStringList bypass)
{
    const std::uint64_t request = ++m_generation;
    if (port <= 0) {
        co_return false;
    }
    auto task = startTask(port, std::move(bypass), request);
    const bool ok = co_await std::move(task);
    co_return ok;
}

QCoro::Task<bool> SystemProxyController::startTask(int port, QStringList bypass, std::uint64_t request)
{
    // Named: GCC 12 mishandles a temporary awaiter that has a destructor.
    NextTurn nextTurn {m_alive};
    if (!co_await nextTurn) {
        co_return false;
    }
    auto turn = co_await m_queue.lock();
    const auto current = [this, request] { return m_generation == request; };
    if (!current()) {
        co_return false;
    }
    auto probing = m_probe(port, current);
    bool ready = false;
    try {
        ready = co_await std::move(probing);
    } catch (const std::exception &) {
        ready = false;
    }
    if (!current()) {
        co_return false;
    }
    if (!ready) {
        auto clearing = stopIfNeeded();
        const bool cleared = co_await std::move(clearing);
        Q_UNUSED(cleared);
        co_return false;
    }
    m_known = false;
    auto starting = m_channel.startProxy(port, std::move(bypass));
    const std::optional<bool> answer = co_await std::move(starting);
    const bool applied = answer == true;
    if (applied) {
        m_applied = true;
        m_known = true;
    }
    co_return applied;
}

QCoro::Task<bool> SystemProxyController::stop()
{
    ++m_generation;
    auto task = stopTask();
    const bool ok = co_await std::move(task);
    co_return ok;
}

QCoro::Task<bool> SystemProxyController::stopTask()
{
    // Named: GCC 12 mishandles a temporary awaiter that has a destructor.
    NextTurn nextTurn {m_alive};
    if (!co_await nextTurn) {
        co_return false;
    }
    auto turn = co_await m_queue.lock();
    auto clearing = stopIfNeeded();
    const bool ok = co_await std::move(clearing);
    co_return ok;
}

QCoro::Task<bool> SystemProxyController::stopIfNeeded()
{
    if (!m_applied && m_known) {
        co_return true;
    }
    auto stopping = m_channel.stopProxy();
    const std::optional<bool> answer = co_await std::move(stopping);
    const bool cleared = answer == true;
    if (cleared) {
        m_applied = false;
        m_known = true;
    }
    co_return cleared;
}

} // namespace vantrel::platform::system
