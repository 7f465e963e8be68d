#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace vantrel::panel {

class CommerceRepository;

enum class OrderStatusPollResult { success, cancelled, failed, timeout };

// Asks the panel about one order until it is paid or cancelled: a check at once, then one every
// two seconds, never two at a time, and one outcome per run. A check that outlives a stop or a
// restart is dropped by its generation, so a stale answer never reports.
class OrderStatusPoller final {
public:
    using Checker = std::function<QCoro::Task<qint64>()>;
    using ResultHandler = std::function<void(OrderStatusPollResult)>;

    static constexpr async::Duration kInterval {2000};
    static constexpr int kMaxConsecutiveErrors = 5;

    OrderStatusPoller(async::Clock &clock, Checker checker, ResultHandler onResult, int maxAttempts);
    OrderStatusPoller(const OrderStatusPoller &) = delete;
    OrderStatusPoller &operator=(const OrderStatusPoller &) = delete;
    // Stops: a check still running reports nothing.
    ~OrderStatusPoller();

    void start();
    void stop();

    bool isStopped() const;
    // Checks started since the last start.
    int attempts() const;
    int maxAttempts() const;

    // The state a running check shares with the poller.
    struct Run;

private:
    std::shared_ptr<Run> m_run;
};

// A poller of one trade number through the panel; not started.
std::unique_ptr<OrderStatusPoller> buildPanelOrderStatusPoller(OrderStatusPoller::ResultHandler onResult,
    CommerceRepository &commerce, async::Clock &clock, QString tradeNo, int maxAttempts = 30);

} // namespace vantrel::panel
