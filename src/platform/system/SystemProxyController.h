#pragma once

#include "async/Clock.h"
#include "platform/SerialChain.h"
#include "platform/system/ProxyChannel.h"

#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace vantrel::platform::system {

struct ProbeTiming {
    int attempts = 10;
    std::chrono::milliseconds retryDelay = std::chrono::milliseconds(100);
    std::chrono::milliseconds connectLimit = std::chrono::milliseconds(300);
    std::chrono::milliseconds answerLimit = std::chrono::milliseconds(300);
};

// Whether something on the loopback port answers a SOCKS5 greeting with "no
// authentication". `keepGoing` is asked before every attempt; when it says no
// the probe gives up at once.
QCoro::Task<bool> isLocalMixedProxyReady(
    async::Clock &clock, int port, ProbeTiming timing = {}, std::function<bool()> keepGoing = {});

// One attempt of the probe above.
QCoro::Task<bool> supportsSocks5(async::Clock &clock, int port, ProbeTiming timing = {});

// Points the system proxy at the core's mixed port and clears it again. Changes
// run one at a time in the order asked; a start overtaken by a later request
// gives up without touching the setting, also between its probe attempts, so
// a stop never waits behind more than one probe attempt.
class SystemProxyController final {
public:
    using Probe = std::function<QCoro::Task<bool>(int port, std::function<bool()> keepGoing)>;

    SystemProxyController(async::Clock &clock, ProxyChannel &channel, Probe probe = {});

    QCoro::Task<bool> start(int port, QStringList bypass);
    QCoro::Task<bool> stop();
    // Raised at every start and stop request, so a reader of the system setting
    // can tell that a change was asked for while it read.
    std::uint64_t generation() const { return m_generation; }

private:
    QCoro::Task<bool> startTask(int port, QStringList bypass, std::uint64_t request);
    QCoro::Task<bool> stopTask();
    QCoro::Task<bool> stopIfNeeded();

    async::Clock &m_clock;
    ProxyChannel &m_channel;
    Probe m_probe;
    SerialChain m_queue;
    bool m_applied = false;
    bool m_known = false;
    std::uint64_t m_generation = 0;
    // Watched by changes waiting for their turn, which outlive a controller
    // destroyed with changes still queued.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace vantrel::platform::system
