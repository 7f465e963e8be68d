#include "platform/system/SystemProxyController.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <QCoroAbstractSocket>
#include <QCoroIODevice>

#include <algorithm>
#include <exception>
#include <utility>

namespace vantrel::platform::system {

QCoro::Task<bool> supportsSocks5(async::Clock &clock, int port, ProbeTiming timing)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));
    if (!co_await qCoro(socket).waitForConnected(timing.connectLimit)) {
        co_return false;
    }
    // Version 5, two methods: none, and user name with password.
    socket.write(QByteArray::fromHex("05020002"));
    socket.flush();
    const auto deadline = clock.now() + timing.answerLimit;
    while (socket.bytesAvailable() < 2) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now());
        if (left <= std::chrono::milliseconds::zero() || socket.state() != QAbstractSocket::ConnectedState) {
            co_return false;
        }
        if (!co_await qCoro(socket).waitForReadyRead(left)) {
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
        if (co_await supportsSocks5(clock, port, timing)) {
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
    const bool ok = co_await startTask(port, std::move(bypass), request);
    co_return ok;
}

QCoro::Task<bool> SystemProxyController::startTask(int port, QStringList bypass, std::uint64_t request)
{
    auto turn = co_await m_queue.lock();
    const auto current = [this, request] { return m_generation == request; };
    if (!current()) {
        co_return false;
    }
    bool ready = false;
    try {
        ready = co_await m_probe(port, current);
    } catch (const std::exception &) {
        ready = false;
    }
    if (!current()) {
        co_return false;
    }
    if (!ready) {
        const bool cleared = co_await stopIfNeeded();
        Q_UNUSED(cleared);
        co_return false;
    }
    m_known = false;
    const std::optional<bool> answer = co_await m_channel.startProxy(port, std::move(bypass));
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
    const bool ok = co_await stopTask();
    co_return ok;
}

QCoro::Task<bool> SystemProxyController::stopTask()
{
    auto turn = co_await m_queue.lock();
    const bool ok = co_await stopIfNeeded();
    co_return ok;
}

QCoro::Task<bool> SystemProxyController::stopIfNeeded()
{
    if (!m_applied && m_known) {
        co_return true;
    }
    const std::optional<bool> answer = co_await m_channel.stopProxy();
    const bool cleared = answer == true;
    if (cleared) {
        m_applied = false;
        m_known = true;
    }
    co_return cleared;
}

} // namespace vantrel::platform::system
