/*
 * Asks for an order's status at a fixed interval until it is settled, the attempts run out or too
 * many checks fail in a row. Timer ticks start pollerTick, which makes one check and reports a
 * final outcome through finish. The shared Run carries a generation number that tells a tick or a
 * late answer whether its run is still the current one.
 */
#include "panel/state/OrderStatusPoller.h"

#include "async/UncaughtError.h"
#include "panel/state/CheckoutFlow.h"
#include "panel/state/CommerceRepository.h"

#include <utility>

namespace vantrel::panel {

// The poller's state lives apart from it, so that a check in flight can still look at the
// generation after the poller itself is gone.
struct OrderStatusPoller::Run {
    async::Clock &clock;
    Checker checker;
    ResultHandler onResult;
    int maxAttempts;
    async::TimerHandle timer;
    async::TimerHandle firstTick;
    bool inFlight = false;
    bool stopped = false;
    int attempts = 0;
    int errors = 0;
    // Only ever raised, never reset, so an answer from an earlier run cannot match a later one.
    quint64 generation = 0;

    void stop()
    {
        ++generation;
        stopped = true;
        timer.cancel();
        firstTick.cancel();
        inFlight = false;
    }

    void finish(OrderStatusPollResult result)
    {
        if (stopped) {
            return;
        }
        stop();
        // Called last: the handler may start this poller again, or drop it (hence the copy).
        if (const ResultHandler handler = onResult) {
            handler(result);
        }
    }
};

namespace {

QCoro::Task<void> pollerTick(std::shared_ptr<OrderStatusPoller::Run> run, quint64 generation);

} // namespace

// The braces fill Run by position, so the order of its fields matters here.
OrderStatusPoller::OrderStatusPoller(
    async::Clock &clock, Checker checker, ResultHandler onResult, int maxAttempts)
    : m_run(std::make_shared<Run>(Run {clock, std::move(checker), std::move(onResult), maxAttempts, {}, {}}))
{
}

OrderStatusPoller::~OrderStatusPoller()
{
    m_run->stop();
    m_run->onResult = nullptr;
}

void OrderStatusPoller::start()
{
    Run &run = *m_run;
    run.stop();
    // From 0, the stop above makes it 1 and this makes it 2. Ticks carry 2, and the next stop
    // makes it 3, which shuts them out.
    const quint64 generation = ++run.generation;
    run.stopped = false;
    run.attempts = 0;
    run.errors = 0;
    run.inFlight = false;
    // Run owns the timers, so a shared pointer in their callback could keep Run alive through
    // itself.
    const std::weak_ptr<Run> weak = m_run;
    const auto tick = [weak, generation] {
        if (auto alive = weak.lock()) {
            async::detach(pollerTick(std::move(alive), generation));
        }
    };
    run.timer = run.clock.every(kInterval, nullptr, tick);
    // Makes the first check without waiting for a whole interval.
    run.firstTick = run.clock.singleShot(async::Duration(0), tick);
}

void OrderStatusPoller::stop()
{
    m_run->stop();
}

bool OrderStatusPoller::isStopped() const
{
    return m_run->stopped;
}

int OrderStatusPoller::attempts() const
{
    return m_run->attempts;
}

int OrderStatusPoller::maxAttempts() const
{
    return m_run->maxAttempts;
}

namespace {

QCoro::Task<void> pollerTick(std::shared_ptr<OrderStatusPoller::Run> run, quint64 generation)
{
    // A tick that finds a check still running is dropped and costs no attempt.
    if (run->stopped || run->inFlight || generation != run->generation) {
        co_return;
    }
    // With a limit of 3, three ticks check and the fourth reports the timeout, so the last answer
    // has an interval to arrive.
    if (run->attempts >= run->maxAttempts) {
        run->finish(OrderStatusPollResult::timeout);
        co_return;
    }
    run->inFlight = true;
    ++run->attempts;
    std::optional<qint64> status;
    bool failed = false;
    try {
        auto checking = run->checker();
        status = co_await checking;
    } catch (...) {
        failed = true;
    }
    if (run->stopped || generation != run->generation) {
        // A stop already cleared the flag; a newer run owns it now.
        co_return;
    }
    run->inFlight = false;
    if (failed) {
        if (++run->errors >= OrderStatusPoller::kMaxConsecutiveErrors) {
            run->finish(OrderStatusPollResult::failed);
        }
        co_return;
    }
    // One answered check clears the count, so only failures in a row end the run. Failed checks
    // still use up attempts.
    run->errors = 0;
    switch (panelOrderCheckStatusOf(*status)) {
    case PanelOrderCheckStatus::success:
        run->finish(OrderStatusPollResult::success);
        break;
    case PanelOrderCheckStatus::cancelled:
        run->finish(OrderStatusPollResult::cancelled);
        break;
    case PanelOrderCheckStatus::pending:
        break;
    }
}

} // namespace

// The repository is captured by reference and must outlive the poller and any check in flight.
std::unique_ptr<OrderStatusPoller> buildPanelOrderStatusPoller(OrderStatusPoller::ResultHandler onResult,
    CommerceRepository &commerce, async::Clock &clock, QString tradeNo, int maxAttempts)
{
    return std::make_unique<OrderStatusPoller>(
        clock, [&commerce, tradeNo] { return commerce.checkOrderStatus(tradeNo); }, std::move(onResult),
        maxAttempts);
}

} // namespace vantrel::panel
