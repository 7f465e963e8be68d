/*
 * Checks the coroutine combinators on a VirtualClock that the tests step by hand, so limits are
 * checked to the millisecond without real waiting. A test starts its tasks, advances the clock,
 * and reads the outcome with resultOf, which returns the value or rethrows the failure. QCoro
 * tasks start eagerly, so a delay counts from the line that creates the task, and the order of
 * creation and advance calls matters. Locals captured by reference must outlive the tasks that use
 * them. The worker-thread cases run on a real thread instead and are collected with waitForResult.
 */
#include "AsyncTestSupport.h"

#include "async/FirstSuccess.h"
#include "async/RunOnWorker.h"
#include "async/SafeCompleter.h"
#include "async/SingleFlight.h"
#include "async/TtlMemo.h"
#include "async/VirtualClock.h"
#include "async/WithTimeout.h"

#include <QString>
#include <QThread>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;
using namespace vantrel::async;
using vantrel::async::testing::after;
using vantrel::async::testing::failAfter;
using vantrel::async::testing::resultOf;

namespace {

TEST(WithTimeout, GivesTheResultInTimeOrTheFallbackAtTheLimit)
{
    VirtualClock clock;
    auto inTime = withTimeout(clock, after(clock, 900ms, 1), 1s, [] { return -1; });
    auto late = withTimeout(clock, after(clock, 5s, 1), 1s, [] { return -1; });
    // Stops 1 ms short of the limit: the 900 ms task has finished, and the 5 s task must not have
    // been replaced by its fallback yet.
    clock.advance(999ms);
    EXPECT_EQ(resultOf(inTime), 1);
    EXPECT_FALSE(late.isReady());
    clock.advance(1ms);
    EXPECT_EQ(resultOf(late), -1);
    // The late task's own result, when it comes, changes nothing.
    clock.advance(10s);
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

TEST(WithTimeout, FailuresWithinTheLimitAndFailingFallbacksPropagate)
{
    VirtualClock clock;
    // A task that is done at once arms no limit timer.
    auto ready = withTimeout(clock, after(clock, 0ms, 2), 1s, [] { return -1; });
    EXPECT_EQ(resultOf(ready), 2);
    EXPECT_EQ(clock.pendingTimers(), 0U);

    // This one fails at 10 ms, inside the limit, so its own exception must come out and not be
    // turned into -1.
    auto failing = withTimeout(clock, failAfter<int>(clock, 10ms, "refused"), 1s, [] { return -1; });
    auto badFallback
        = withTimeout(clock, after(clock, 5s, 1), 1s, []() -> int { throw std::logic_error("no fallback"); });
    clock.advance(1s);
    EXPECT_THROW(resultOf(failing), std::runtime_error);
    EXPECT_THROW(resultOf(badFallback), std::logic_error);
    clock.advance(5s); // lets the late task end
}

TEST(WithTimeout, CleanupRunsAtTheLimitPlusGraceWhateverTheTaskDid)
{
    VirtualClock clock;
    std::vector<std::pair<int, std::chrono::milliseconds>> cleanups;
    const auto start = clock.now();
    const auto cleanupOf = [&](int which) {
        // The cleanup runs long after cleanupOf has returned, so which is copied into it. The
        // clock is read when the cleanup runs, which records the firing time.
        return [&cleanups, &clock, start, which] {
            cleanups.emplace_back(
                which, std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start));
        };
    };
    auto never = withTimeout(clock, after(clock, 1h, 1), 1s, cleanupOf(1), [] { return -1; });
    auto inTime = withTimeout(clock, after(clock, 10ms, 2), 1s, cleanupOf(2), [] { return -1; });
    // No limit given: 180 s.
    auto byDefault = withTimeout(clock, after(clock, 1h, 3), std::nullopt, cleanupOf(3), [] { return -3; });
    clock.advance(1s);
    EXPECT_EQ(resultOf(never), -1);
    EXPECT_EQ(resultOf(inTime), 2);
    // The fallback value arrives at the limit itself; cleanup follows 300 ms later, even for the
    // task that finished at 10 ms.
    EXPECT_TRUE(cleanups.empty());
    clock.advance(300ms);
    EXPECT_EQ(cleanups, (std::vector<std::pair<int, std::chrono::milliseconds>> {{1, 1300ms}, {2, 1300ms}}));
    // 1000 + 300 + 178699 = 179999 ms, 1 ms short of the default limit. The cleanup is then due at
    // 180000 + 300 = 180300 ms.
    clock.advance(178699ms);
    EXPECT_FALSE(byDefault.isReady());
    clock.advance(1ms);
    EXPECT_EQ(resultOf(byDefault), -3);
    clock.advance(300ms);
    EXPECT_EQ(cleanups.back(), std::make_pair(3, 180300ms));
    clock.advance(1h); // lets the late tasks end
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

TEST(SafeCompleter, CompletesOnceAndIgnoresLaterCompletions)
{
    auto done = makeCompleter<int>();
    done->resolve(7);
    safeCompleter(*done); // already complete: nothing happens
    auto open = makeCompleter<int>();
    // Completing an open completer this way gives its waiters no value, so the resolve that
    // follows comes too late and is dropped.
    safeCompleter(*open);
    open->resolve(8);
    // Takes the completer by value and captures nothing, so the coroutine frame holds its own
    // handle and does not depend on the closure.
    auto read
        = [](auto completer) -> QCoro::Task<std::optional<int>> { co_return co_await completer->wait(); };
    auto first = read(done);
    auto second = read(open);
    EXPECT_EQ(resultOf(first), std::optional<int>(7));
    EXPECT_EQ(resultOf(second), std::nullopt);
}

// The increment comes before the first suspension, so a run is counted as soon as it is started,
// not when it ends.
QCoro::Task<int> countedRun(VirtualClock &clock, int &runs, int value)
{
    ++runs;
    co_return co_await after(clock, 100ms, value);
}

TEST(SingleFlight, CallersWithTheSameKeyShareOneRunAndItsResult)
{
    VirtualClock clock;
    SingleFlight<QString, int> flight;
    int runs = 0;
    auto first = flight.run(u"hosts"_qs, [&] { return countedRun(clock, runs, 1); });
    clock.advance(50ms);
    // Joins the run started at 0 ms, so this factory is not called: the caller gets 1 at 100 ms,
    // not 2 at 150 ms.
    auto second = flight.run(u"hosts"_qs, [&] { return countedRun(clock, runs, 2); });
    auto other = flight.run(u"dns"_qs, [&] { return countedRun(clock, runs, 3); });
    EXPECT_TRUE(flight.contains(u"hosts"_qs));
    clock.advance(50ms);
    EXPECT_EQ(resultOf(first), 1);
    EXPECT_EQ(resultOf(second), 1);
    EXPECT_FALSE(other.isReady());
    EXPECT_FALSE(flight.contains(u"hosts"_qs));
    clock.advance(50ms);
    EXPECT_EQ(resultOf(other), 3);
    EXPECT_EQ(runs, 2);

    // Once ended, the key starts a fresh run.
    auto again = flight.run(u"hosts"_qs, [&] { return countedRun(clock, runs, 4); });
    clock.advance(100ms);
    EXPECT_EQ(resultOf(again), 4);
    EXPECT_EQ(runs, 3);
}

TEST(SingleFlight, SharedFailureReachesEveryCallerAndClearKeepsNewerRuns)
{
    VirtualClock clock;
    SingleFlight<int, int> flight;
    auto a = flight.run(1, [&] { return failAfter<int>(clock, 100ms, "offline"); });
    // Had this factory run, b would give 9 after 1 ms; sharing makes it fail together with a at
    // 100 ms.
    auto b = flight.run(1, [&] { return after(clock, 1ms, 9); });
    clock.advance(100ms);
    EXPECT_THROW(resultOf(a), std::runtime_error);
    EXPECT_THROW(resultOf(b), std::runtime_error);

    int runs = 0;
    auto old = flight.run(2, [&] { return countedRun(clock, runs, 1); });
    // Forgets the key but does not stop the run: old still ends with 1 for its caller, while the
    // next call starts a second run.
    flight.clear();
    auto fresh = flight.run(2, [&] { return after(clock, 200ms, 2); });
    clock.advance(100ms);
    EXPECT_EQ(resultOf(old), 1);
    // The old run ending must not free the key of the newer one.
    EXPECT_TRUE(flight.contains(2));
    // Joins fresh, which ends at 300 ms, so runs stays at 1: countedRun was entered only for old.
    auto joined = flight.run(2, [&] { return countedRun(clock, runs, 3); });
    clock.advance(100ms);
    EXPECT_EQ(resultOf(fresh), 2);
    EXPECT_EQ(resultOf(joined), 2);
    EXPECT_EQ(runs, 1);
}

TEST(TtlMemo, EntriesLiveUntilTheirAbsoluteExpiry)
{
    VirtualClock clock;
    TtlMemo<QString, int> memo(clock, 0);
    memo.put(u"a"_qs, 1, 60s);
    memo.put(u"b"_qs, 2, 45s);
    clock.advance(45s);
    EXPECT_EQ(memo.get(u"b"_qs), 2); // still valid at its expiry instant
    clock.advance(1ms);
    EXPECT_EQ(memo.get(u"b"_qs), std::nullopt);
    EXPECT_EQ(memo.size(), 1U);
    // A lookup does not extend the entry.
    clock.advance(15s);
    EXPECT_EQ(memo.get(u"a"_qs), std::nullopt);
    EXPECT_EQ(memo.get(u"missing"_qs), std::nullopt);
}

TEST(TtlMemo, OverTheCapTheEntriesThatExpireFirstGo)
{
    VirtualClock clock;
    TtlMemo<int, int> memo(clock, 3);
    memo.put(1, 10, 50s);
    memo.put(2, 20, 10s);
    memo.put(3, 30, 40s);
    // The fourth entry exceeds the cap of 3. Key 2 expires first, at 10 s, so it goes, although
    // key 1 was added earlier.
    memo.put(4, 40, 20s);
    EXPECT_EQ(memo.size(), 3U);
    EXPECT_EQ(memo.get(2), std::nullopt);
    memo.put(1, 11, 5s); // replacing keeps one entry per key
    // Key 1 now expires at 5 s and is the one to go. Had its former 50 s still counted, key 4 at
    // 20 s would have been dropped instead.
    memo.put(5, 50, 30s);
    EXPECT_EQ(memo.size(), 3U);
    EXPECT_EQ(memo.get(1), std::nullopt);
    EXPECT_EQ(memo.get(3), 30);
    EXPECT_EQ(memo.get(4), 40);
    EXPECT_EQ(memo.get(5), 50);
}

// A probe that succeeds (value) or fails (no value or an exception) after a delay, and notes
// whether it was told to stop.
QCoro::Task<std::optional<QString>> probe(VirtualClock &clock, Duration delay, std::optional<QString> answer,
    bool throws, bool &cancelled, CancellationToken token)
{
    try {
        // Cancelling the token during the sleep makes it throw Cancelled, which is noted and
        // rethrown so that the attempt still ends as cancelled.
        co_await clock.sleep(delay, token);
    } catch (const Cancelled &) {
        cancelled = true;
        throw;
    }
    if (throws) {
        throw std::runtime_error("connection refused");
    }
    co_return answer;
}

TEST(FirstSuccess, TheFasterSuccessWinsAndTheRestAreCancelled)
{
    VirtualClock clock;
    bool cancelled[4] = {false, false, false, false};
    auto attempt = [&](int i, Duration delay, std::optional<QString> answer, bool throws = false) {
        // The arguments are copied because the attempt may run after this helper has returned; the
        // clock and the flags belong to the test and are taken by reference.
        return Attempt<QString>([&, i, delay, answer, throws](CancellationToken token) {
            return probe(clock, delay, answer, throws, cancelled[i], std::move(token));
        });
    };
    auto race = firstSuccess<QString>({
        attempt(0, 300ms, u"slow"_qs),
        attempt(1, 100ms, std::nullopt),
        attempt(2, 150ms, std::nullopt, true),
        attempt(3, 200ms, u"fast"_qs),
    });
    // By now attempt 1 has ended without a value and attempt 2 has thrown; neither may decide the
    // race while others are pending.
    clock.advance(199ms);
    EXPECT_FALSE(race.isReady());
    clock.advance(1ms);
    EXPECT_EQ(resultOf(race), u"fast"_qs);
    EXPECT_TRUE(cancelled[0]);
    EXPECT_FALSE(cancelled[3]);
    // The loser's sleep was due at 300 ms, so at 200 ms its timer is gone only because
    // cancellation removed it.
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

TEST(FirstSuccess, ALaterSuccessIsIgnoredAndNoSuccessGivesNothing)
{
    VirtualClock clock;
    // An attempt that ignores its token and succeeds after the race was decided.
    auto stubborn = Attempt<int>([&](CancellationToken) -> QCoro::Task<std::optional<int>> {
        co_return co_await after(clock, 500ms, std::optional<int>(2));
    });
    auto quick = Attempt<int>([&](CancellationToken token) -> QCoro::Task<std::optional<int>> {
        co_return co_await after(clock, 100ms, std::optional<int>(1), token);
    });
    auto race = firstSuccess<int>({stubborn, quick});
    // The race is decided at 100 ms; running on to 1 s lets stubborn deliver its 2 at 500 ms,
    // which must not replace the 1.
    clock.advance(1s);
    EXPECT_EQ(resultOf(race), 1);

    auto none = firstSuccess<int>({
        [&](CancellationToken) { return failAfter<std::optional<int>>(clock, 10ms, "down"); },
        [&](CancellationToken) { return after(clock, 20ms, std::optional<int>()); },
    });
    // One attempt failed at 10 ms, but the race stays open until the last one ends at 20 ms. The
    // failure then shows up as no value, not as an exception.
    clock.advance(19ms);
    EXPECT_FALSE(none.isReady());
    clock.advance(1ms);
    EXPECT_EQ(resultOf(none), std::nullopt);

    auto empty = firstSuccess<int>({});
    EXPECT_EQ(resultOf(empty), std::nullopt);
}

TEST(RunOnWorker, RunsOffTheEventLoopThreadAndBringsBackValuesAndFailures)
{
    QThread *const loopThread = QThread::currentThread();
    const QString input = u"abc"_qs;
    auto value = runOnWorker(
        [loopThread](QString text) {
            // A throw here travels back through the task and fails the test in waitForResult, so
            // the worker thread needs no assertion of its own.
            if (QThread::currentThread() == loopThread) {
                throw std::logic_error("ran on the event-loop thread");
            }
            return text.toUpper();
        },
        input);
    EXPECT_EQ(vantrel::async::testing::waitForResult(value), u"ABC"_qs);

    auto failure = runOnWorker([] { throw std::out_of_range("bad index"); });
    EXPECT_THROW(vantrel::async::testing::waitForResult(failure), std::out_of_range);
}

// Counts its copies; moves are free.
struct CopyCounted {
    explicit CopyCounted(int v, int *counter)
        : value(v)
        , copies(counter)
    {
    }
    CopyCounted(const CopyCounted &other)
        : value(other.value)
        , copies(other.copies)
    {
        // A copy shares its source's counter, so one number covers a whole chain of copies. The
        // counter must be non-null and outlive them.
        ++*copies;
    }
    CopyCounted(CopyCounted &&) noexcept = default;
    CopyCounted &operator=(const CopyCounted &other)
    {
        value = other.value;
        copies = other.copies;
        ++*copies;
        return *this;
    }
    CopyCounted &operator=(CopyCounted &&) noexcept = default;

    int value = 0;
    int *copies = nullptr;
};

// Answers of several megabytes travel these paths; each copy would be made on the event loop.
TEST(TakenResults, PassThroughCompleterTimeoutAndWorkerWithoutACopy)
{
    VirtualClock clock;
    int copies = 0;
    auto completer = makeCompleter<CopyCounted>();
    auto answered
        = withTimeout(clock, detail::takeOutcome(completer), 1s, [] { return std::optional<CopyCounted>(); });
    // The outcome was asked for before the value existed, so the value has to travel through the
    // completer, the waiting task and withTimeout, and none of them may copy it.
    completer->resolve(CopyCounted(7, &copies));
    std::optional<CopyCounted> answer = resultOf(answered);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, 7);

    auto worked = runOnWorker([&copies] { return CopyCounted(9, &copies); });
    EXPECT_EQ(vantrel::async::testing::waitForResult(worked).value, 9);
    // One counter serves both paths, so a single copy in either breaks this check.
    EXPECT_EQ(copies, 0);

    // Move-only values take the same paths, and nobody gets a hollow value after the take.
    auto owner = makeCompleter<std::unique_ptr<int>>();
    auto owned = withTimeout(
        clock, detail::takeOutcome(owner), 1s, [] { return std::optional<std::unique_ptr<int>>(); });
    owner->resolve(std::make_unique<int>(5));
    std::optional<std::unique_ptr<int>> taken = resultOf(owned);
    // Both layers are checked before the double dereference: the optional could be empty, and so
    // could the pointer inside it.
    ASSERT_TRUE(taken && *taken);
    EXPECT_EQ(**taken, 5);
    // The value left with the first take, so a second one must fail with logic_error and not give
    // a null pointer.
    auto late = detail::takeOutcome(owner);
    EXPECT_THROW(resultOf(late), std::logic_error);
    clock.advance(1s);
}

} // namespace
