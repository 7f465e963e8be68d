/*
 * Checks per-tag debouncing, per-tag throttling and retrying on a VirtualClock, so that runs can
 * be pinned to an exact millisecond. The tests make calls, step the clock and compare which
 * actions ran and when. The debouncer restarts its wait with each call and runs the last action;
 * the throttler keeps the first and turns the others away until its window ends. In both, a tag
 * must become free again even if its action throws or its context object is gone. Retry repeats a
 * task while a predicate rejects its result, but passes exceptions straight on.
 */
#include "AsyncTestSupport.h"

#include "async/Debouncer.h"
#include "async/Retry.h"
#include "async/Throttler.h"
#include "async/VirtualClock.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using namespace vantrel::async;
using vantrel::async::testing::resultOf;

namespace {

enum class Tag { save, reload };

class DebouncerTest : public ::testing::Test {
protected:
    Duration elapsed() const { return std::chrono::duration_cast<Duration>(clock.now() - start); }

    // Must stay ahead of start and debouncer: members are built in declaration order, and both
    // need a finished clock.
    VirtualClock clock;
    TimePoint start = clock.now();
    Debouncer<Tag> debouncer {clock};
    std::vector<std::pair<int, Duration>> runs;
    std::function<void()> record(int argument)
    {
        // The time is read when the action runs, not when it is handed over, so runs holds the
        // firing times.
        return [this, argument] { runs.emplace_back(argument, elapsed()); };
    }
};

TEST_F(DebouncerTest, BurstRunsOnceWithTheLastCallsArgumentsAfterTheLastCall)
{
    debouncer.call(Tag::save, record(1));
    clock.advance(300ms);
    debouncer.call(Tag::save, record(2));
    clock.advance(200ms);
    debouncer(Tag::save, record(3));
    // The last call came at 500 ms and the default delay is 600 ms, so 1099 ms is still 1 ms too
    // early.
    clock.advance(599ms);
    EXPECT_TRUE(runs.empty());
    clock.advance(1ms);
    EXPECT_EQ(runs, (std::vector<std::pair<int, Duration>> {{3, 1100ms}}));
    EXPECT_FALSE(debouncer.isPending(Tag::save));
}

TEST_F(DebouncerTest, TagsAreIndependentAndCancelDropsThePendingAction)
{
    debouncer.call(Tag::save, record(1), 3s);
    debouncer.call(Tag::reload, record(2));
    clock.advance(1s);
    debouncer.cancel(Tag::save);
    // Moves to 6 s, past the 3 s at which the cancelled save was due. The tag stays usable: the
    // next call fires at 6000 + 100 = 6100 ms.
    clock.advance(5s);
    EXPECT_EQ(runs, (std::vector<std::pair<int, Duration>> {{2, 600ms}}));

    debouncer.call(Tag::save, record(3), 100ms);
    clock.advance(100ms);
    EXPECT_EQ(runs.back(), std::make_pair(3, Duration(6100ms)));
}

TEST_F(DebouncerTest, FailingOrOrphanedActionsNeverBlockTheirTag)
{
    debouncer.call(Tag::save, [] { throw std::runtime_error("save failed"); });
    auto context = std::make_unique<QObject>();
    debouncer.call(Tag::reload, context.get(), record(9));
    // The context is destroyed while its action is still waiting, so the action must be skipped.
    context.reset();
    clock.advance(600ms);
    EXPECT_TRUE(runs.empty());
    EXPECT_FALSE(debouncer.isPending(Tag::save));
    EXPECT_FALSE(debouncer.isPending(Tag::reload));

    debouncer.call(Tag::save, record(1));
    clock.advance(600ms);
    EXPECT_EQ(runs.size(), 1U);
}

TEST_F(DebouncerTest, AnActionMayDebounceItsOwnTagAgain)
{
    int count = 0;
    // Needs a name so that it can pass itself on. It runs at 100, 200 and 300 ms; each new wait is
    // armed from inside the action, so clearing the tag after the action would wipe it.
    std::function<void()> again = [&] {
        if (++count < 3) {
            debouncer.call(Tag::save, again, 100ms);
        }
    };
    debouncer.call(Tag::save, again, 100ms);
    clock.advance(1s);
    EXPECT_EQ(count, 3);
}

TEST(Throttler, TrailingRunsTheFirstCallAtTheWindowsEndAndDropsTheRest)
{
    VirtualClock clock;
    Throttler<Tag> throttler(clock);
    std::vector<int> runs;
    // The return value tells whether the call was turned away: false means it opened a window,
    // true that one was already open.
    EXPECT_FALSE(throttler.call(
        Tag::reload, [&] { runs.push_back(1); }, 300ms));
    clock.advance(100ms);
    EXPECT_TRUE(throttler.call(
        Tag::reload, [&] { runs.push_back(2); }, 300ms));
    clock.advance(100ms);
    EXPECT_TRUE(throttler(
        Tag::reload, [&] { runs.push_back(3); }, 300ms));
    clock.advance(99ms);
    EXPECT_TRUE(runs.empty());
    clock.advance(1ms);
    EXPECT_EQ(runs, std::vector<int> {1});

    // The window closed at 300 ms, so a call at 350 ms opens a new one that ends at 650 ms.
    clock.advance(50ms);
    EXPECT_FALSE(throttler.call(
        Tag::reload, [&] { runs.push_back(4); }, 300ms));
    clock.advance(300ms);
    EXPECT_EQ(runs, (std::vector<int> {1, 4}));
}

TEST(Throttler, LeadingRunsAtOnceAndCancelReopensTheWindow)
{
    VirtualClock clock;
    Throttler<Tag> throttler(clock);
    int runs = 0;
    EXPECT_FALSE(throttler.call(
        Tag::save, [&] { ++runs; }, 5s, true));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(throttler.call(
        Tag::save, [&] { ++runs; }, 5s, true));
    clock.advance(4s);
    EXPECT_EQ(runs, 1);
    // Only 4 s of the 5 s window have passed; cancelling frees the tag, so the next call runs at
    // once.
    throttler.cancel(Tag::save);
    EXPECT_FALSE(throttler.call(
        Tag::save, [&] { ++runs; }, 5s, true));
    EXPECT_EQ(runs, 2);
}

TEST(Throttler, WindowClosesEvenWhenTheActionFailsOrItsContextIsGone)
{
    VirtualClock clock;
    Throttler<Tag> throttler(clock);
    throttler.call(
        Tag::save, [] { throw std::runtime_error("render failed"); }, 300ms);
    auto context = std::make_unique<QObject>();
    bool ran = false;
    throttler.call(
        Tag::reload, context.get(), [&] { ran = true; }, 300ms);
    context.reset();
    clock.advance(300ms);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(throttler.isPending(Tag::save));
    EXPECT_FALSE(throttler.isPending(Tag::reload));
}

QCoro::Task<int> countedValue(int &calls, std::vector<int> values)
{
    // The last value repeats once the list is used up: {0, 5} gives 0, 5, 5. An empty list would
    // make the index -1, which at() rejects after the conversion to size_t.
    const int value
        = values.at(static_cast<std::size_t>(std::min<int>(calls, static_cast<int>(values.size()) - 1)));
    ++calls;
    co_return value;
}

TEST(Retry, RetriesRejectedResultsWithADelayBetweenAttempts)
{
    struct Case {
        const char *name;
        int maxAttempts;
        Duration delay;
        std::vector<int> results;
        int expectedResult;
        int expectedCalls;
        Duration expectedTime;
    };
    // The test rejects 0; a run of rejections ends with the last result anyway.
    const std::vector<Case> cases {
        {"accepted at once", 3, 200ms, {5}, 5, 1, 0ms},
        {"accepted on the second attempt", 3, 200ms, {0, 5}, 5, 2, 200ms},
        {"always rejected", 3, 200ms, {0}, 0, 3, 400ms},
        {"zero delay", 4, 0ms, {0}, 0, 4, 0ms},
        {"eight polls 600 ms apart", 8, 600ms, {0}, 0, 8, 4200ms},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        int calls = 0;
        auto task = retry(
            clock, [](int value) { return value == 0; }, [&] { return countedValue(calls, c.results); },
            c.maxAttempts, c.delay);
        // Delays fall only between attempts, so eight attempts 600 ms apart take 7 * 600 = 4200
        // ms. With an expected time of 0 the task must be done without moving the clock.
        if (c.expectedTime > 0ms) {
            clock.advance(c.expectedTime - 1ms);
            EXPECT_FALSE(task.isReady());
            clock.advance(1ms);
        }
        EXPECT_EQ(resultOf(task), c.expectedResult);
        EXPECT_EQ(calls, c.expectedCalls);
        EXPECT_EQ(clock.pendingTimers(), 0U);
    }
}

TEST(Retry, NonPositiveAttemptsAndFailingTasksFailAtOnce)
{
    VirtualClock clock;
    int calls = 0;
    auto none = retry(
        clock, [](int) { return true; }, [&] { return countedValue(calls, {1}); }, 0);
    // The call to retry does not throw by itself; the argument error arrives through the task,
    // before a first attempt is made.
    try {
        resultOf(none);
        FAIL() << "expected an argument error";
    } catch (const InvalidArgument &e) {
        EXPECT_EQ(e.name(), "maxAttempts");
        EXPECT_EQ(e.value(), 0);
        EXPECT_EQ(e.message(), "must be > 0");
    }
    EXPECT_EQ(calls, 0);

    int failures = 0;
    // The predicate rejects any result but is not asked about exceptions, so the first failure
    // ends the retry with four attempts unused.
    auto failing = retry(
        clock, [](int) { return true; },
        [&]() -> QCoro::Task<int> {
            ++failures;
            return vantrel::async::testing::failAfter<int>(clock, 10ms, "unreachable");
        },
        5);
    clock.advance(1s);
    EXPECT_THROW(resultOf(failing), std::runtime_error);
    EXPECT_EQ(failures, 1);
}

} // namespace
