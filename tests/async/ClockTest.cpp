/*
 * Checks the virtual and system clocks together with sleeping tasks, cancellation and
 * detached-task error reporting. With virtual time, a test schedules work, keeps the returned
 * handles alive and calls `advance`, which runs the due callbacks before it returns, so results
 * can be checked at once. The system clock tests run the Qt event loop instead and bound each wait
 * with a time limit. Errors thrown in timer callbacks or detached tasks don't reach the test
 * directly; they go to a global handler that a test swaps for its own while it runs.
 */
#include "AsyncTestSupport.h"

#include "async/Lifetime.h"
#include "async/SystemClock.h"
#include "async/UncaughtError.h"
#include "async/VirtualClock.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace vantrel::async;
using vantrel::async::testing::after;
using vantrel::async::testing::resultOf;

namespace {

// Collects uncaught errors for the length of a test instead of logging them.
class CapturedUncaught final {
public:
    // The handler writes to `errors` through `this`, so `errors` is declared before `m_previous`:
    // members are built in declaration order, and the vector must exist before the handler is
    // installed.
    CapturedUncaught()
        : m_previous(setUncaughtErrorHandler([this](std::exception_ptr error) { errors.push_back(error); }))
    {
    }
    // Runs before the members are destroyed, so no later error can be pushed into a dead vector.
    ~CapturedUncaught() { setUncaughtErrorHandler(std::move(m_previous)); }

    std::vector<std::exception_ptr> errors;

private:
    UncaughtErrorHandler m_previous;
};

TEST(VirtualClock, FiresTimersInDueOrderEachAtItsOwnTime)
{
    VirtualClock clock;
    const auto start = clock.now();
    std::vector<std::pair<int, Duration>> fired;
    auto record = [&](int id) {
        // `id` is copied because the parameter is gone once `record` returns; the rest is captured
        // by reference and outlives the timers.
        return [&, id] { fired.emplace_back(id, std::chrono::duration_cast<Duration>(clock.now() - start)); };
    };
    auto late = clock.singleShot(300ms, record(3));
    auto early = clock.singleShot(100ms, record(1));
    auto sameTime = clock.singleShot(100ms, record(2));
    // Scheduled by a callback and still due within the same step.
    TimerHandle chained;
    // `chained` lives outside the callback because a local handle would be dropped on return and
    // take its timer with it.
    auto chain = clock.singleShot(150ms, [&] { chained = clock.singleShot(50ms, record(4)); });

    // Traced: 1 and 2 are both due at 100 ms and fire in the order they were scheduled; the chain
    // fires at 150 ms and adds 4 at 150 + 50 = 200 ms; 3 waits for 300 ms. The clock then moves on
    // from 200 to 250 ms, where no timer is due.
    clock.advance(250ms);
    EXPECT_EQ(fired, (std::vector<std::pair<int, Duration>> {{1, 100ms}, {2, 100ms}, {4, 200ms}}));
    EXPECT_EQ(clock.now() - start, 250ms);
    EXPECT_EQ(clock.pendingTimers(), 1U);
    // 250 + 50 = 300 ms, so a timer due exactly at the end of a step still fires in that step.
    clock.advance(50ms);
    EXPECT_EQ(fired.back(), std::make_pair(3, Duration(300ms)));
    EXPECT_FALSE(late.isActive());
}

TEST(VirtualClock, CancelledDroppedAndOrphanedTimersNeverFire)
{
    VirtualClock clock;
    int fired = 0;
    auto cancelled = clock.singleShot(10ms, [&] { ++fired; });
    cancelled.cancel();
    (void)clock.singleShot(10ms, [&] { ++fired; }); // handle dropped at once
    auto context = std::make_unique<QObject>();
    // The handle stays alive here, so it is the end of the context object alone that stops this
    // timer.
    auto orphaned = clock.singleShot(10ms, context.get(), [&] { ++fired; });
    context.reset();

    clock.advance(1s);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

TEST(VirtualClock, RepeatingTimerRunsUntilCancelledAndWallTimeFollows)
{
    VirtualClock clock;
    const auto wallStart = clock.currentDateTime();
    int ticks = 0;
    // Captured by reference so that the callback can cancel its own timer while it runs. Ticks
    // come at 1, 2 and 3 s; the other 7 s of the step pass without one, yet wall time still moves
    // the full 10 s.
    TimerHandle ticker = clock.every(1s, nullptr, [&] {
        if (++ticks == 3) {
            ticker.cancel();
        }
    });
    clock.advance(10s);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(wallStart.msecsTo(clock.currentDateTime()), 10000);
}

TEST(VirtualClock, CallbackFailureGoesToTheUncaughtHandlerAndLaterTimersStillFire)
{
    CapturedUncaught uncaught;
    VirtualClock clock;
    bool laterFired = false;
    auto failing = clock.singleShot(1ms, [] { throw std::runtime_error("boom"); });
    auto later = clock.singleShot(2ms, [&] { laterFired = true; });
    // Both timers fall within this one step, so the exception at 1 ms must not end the loop before
    // the timer at 2 ms.
    clock.advance(5ms);
    EXPECT_TRUE(laterFired);
    ASSERT_EQ(uncaught.errors.size(), 1U);
    EXPECT_THROW(std::rethrow_exception(uncaught.errors.front()), std::runtime_error);
}

TEST(VirtualClock, AdvanceFromACallbackIsRefused)
{
    CapturedUncaught uncaught;
    VirtualClock clock;
    // The refusal is thrown inside the callback, so it reaches the uncaught handler and not the
    // caller of the outer `advance`.
    auto nested = clock.singleShot(1ms, [&] { clock.advance(1ms); });
    clock.advance(1ms);
    ASSERT_EQ(uncaught.errors.size(), 1U);
    EXPECT_THROW(std::rethrow_exception(uncaught.errors.front()), std::logic_error);
}

TEST(Sleep, ResumesAfterItsDelayOrThrowsCancelledAtOnce)
{
    VirtualClock clock;
    // A QCoro task starts running when called, so its 500 ms count from here and not from the
    // first await.
    auto plain = after(clock, 500ms, 7);
    clock.advance(499ms);
    EXPECT_FALSE(plain.isReady());
    clock.advance(1ms);
    EXPECT_EQ(resultOf(plain), 7);

    CancellationSource source;
    auto cancelled = after(clock, 500ms, 7, source.token());
    clock.advance(100ms);
    source.cancel();
    // Cancelling at 100 ms, with 400 ms left, must resume the task within `cancel()` itself, as
    // the clock isn't advanced again. Its timer must go too, hence the pending count of zero.
    ASSERT_TRUE(cancelled.isReady());
    EXPECT_THROW(resultOf(cancelled), Cancelled);
    EXPECT_EQ(clock.pendingTimers(), 0U);

    // Already cancelled: no wait at all.
    auto precancelled = after(clock, 500ms, 7, source.token());
    EXPECT_THROW(resultOf(precancelled), Cancelled);
}

TEST(CancellationToken, CallbacksRunOnceAndRegistrationsEndWithTheirOwner)
{
    CancellationSource source;
    const auto token = source.token();
    int first = 0;
    int dropped = 0;
    auto keep = token.onCancel([&] { ++first; });
    {
        auto gone = token.onCancel([&] { ++dropped; });
    }
    EXPECT_FALSE(token.isCancelled());
    source.cancel();
    // A second cancel must not run the callback again.
    source.cancel();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(dropped, 0);
    EXPECT_THROW(token.throwIfCancelled(), Cancelled);

    int late = 0;
    // The token is already cancelled, so the callback runs during registration.
    auto immediate = token.onCancel([&] { ++late; });
    EXPECT_EQ(late, 1);
    EXPECT_FALSE(CancellationToken().isCancelled());
}

TEST(CancellationToken, ALinkEndsWithEitherOfItsSourcesAndALifetimeWithItsOwner)
{
    for (const bool ownerGoes : {false, true}) {
        CancellationSource race;
        // Optional, so that one pass can end the owner while the link still exists.
        std::optional<Lifetime> owner(std::in_place);
        const LinkedCancellation link {race.token(), owner->token()};
        const CancellationToken token = link.token();
        EXPECT_FALSE(token.isCancelled());
        if (ownerGoes) {
            owner.reset();
        } else {
            race.cancel();
        }
        EXPECT_TRUE(token.isCancelled()) << ownerGoes;
    }
    // A link that went leaves nothing behind in its sources.
    CancellationSource source;
    std::optional<LinkedCancellation> link;
    link.emplace(std::initializer_list<CancellationToken> {source.token()});
    const CancellationToken orphan = link->token();
    link.reset();
    source.cancel();
    EXPECT_FALSE(orphan.isCancelled());
}

TEST(Detach, ATaskStoppedByItsOwnersEndIsNoFailureAnyOtherFailureIsReported)
{
    CapturedUncaught captured;
    detach([]() -> QCoro::Task<void> {
        throw Cancelled();
        // Never reached, but it makes the lambda a coroutine: the exception is then stored in the
        // task instead of leaving the call before `detach` gets anything.
        co_return;
    }());
    EXPECT_TRUE(captured.errors.empty());
    detach([]() -> QCoro::Task<void> {
        throw std::runtime_error("broken");
        co_return;
    }());
    EXPECT_EQ(captured.errors.size(), 1u);
}

TEST(SystemClock, SingleShotAndSleepRunOnTheEventLoop)
{
    SystemClock clock;
    bool fired = false;
    auto timer = clock.singleShot(5ms, [&] { fired = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 5000));
    EXPECT_FALSE(timer.isActive());

    const auto start = clock.now();
    auto slept = after(clock, 20ms, 3);
    EXPECT_EQ(vantrel::async::testing::waitForResult(slept), 3);
    // `start` is taken before the task begins, so the measured time includes the whole sleep.
    EXPECT_GE(clock.now() - start, 20ms);

    // A later timer that does fire bounds the wait for the cancelled one.
    bool cancelledFired = false;
    bool witnessFired = false;
    auto cancelled = clock.singleShot(1ms, [&] { cancelledFired = true; });
    auto witness = clock.singleShot(10ms, [&] { witnessFired = true; });
    cancelled.cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return witnessFired; }, 5000));
    EXPECT_FALSE(cancelledFired);
}

TEST(SystemClock, HandlesDropFromInsideTheirOwnOrAnotherTimersCallback)
{
    SystemClock clock;
    QObject context;
    std::optional<TimerHandle> repeating;
    std::optional<TimerHandle> other;
    int ticks = 0;
    // Also serves as the signal that the queued call has finished, which ends the loop below.
    std::optional<int> ticksAfterTheDrop;
    bool otherFired = false;
    other = clock.singleShot(1h, [&] { otherFired = true; });
    repeating = clock.every(1ms, nullptr, [&] {
        // The second tick does the dropping; further ticks would only raise the count, which the
        // final checks would show.
        if (++ticks != 2) {
            return;
        }
        // Queued ahead of the deferred delete that dropping its own handle leaves behind, and the
        // event loop runs no such delete inside a call it is still delivering: while this call
        // runs, only a stopped timer keeps the dropped one from firing.
        QMetaObject::invokeMethod(
            &context,
            [&] {
                // Due by now, were it still running; and due before a timer started now.
                std::this_thread::sleep_for(5ms);
                bool witness = false;
                auto witnessTimer = clock.singleShot(0ms, [&] { witness = true; });
                QDeadlineTimer limit(5000);
                // Runs events from within the queued call, giving a timer that was still active
                // the chance to fire before the count is taken.
                while (!witness && !limit.hasExpired()) {
                    QCoreApplication::processEvents();
                }
                ticksAfterTheDrop = ticks;
            },
            Qt::QueuedConnection);
        // Its own handle and another timer's handle, both dropped while this timer fires.
        other.reset();
        repeating.reset();
    });
    // The event loop as it runs, without the test tool's own early pass over deferred deletes.
    QDeadlineTimer limit(5000);
    while (!ticksAfterTheDrop && !limit.hasExpired()) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(ticksAfterTheDrop.has_value());
    EXPECT_EQ(*ticksAfterTheDrop, 2) << "the dropped timer fired again";
    // Checked again on the live counter, since the copy was taken inside the queued call.
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(otherFired);

    // Dropped outside any callback, the timer is gone at once and never fires.
    bool dropped = false;
    std::optional<TimerHandle> soon = clock.singleShot(1ms, [&] { dropped = true; });
    soon.reset();
    bool later = false;
    auto laterTimer = clock.singleShot(20ms, [&] { later = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return later; }, 5000));
    EXPECT_FALSE(dropped);
}

} // namespace
