/*
 * Checks a scheduler that runs a list of tasks one after another as a pass, waits an interval and
 * begins the next pass. The fixture's tasks log their start and end in virtual time, so the tests
 * can read order, gaps and overlaps from runs. The task returned by start ends with the first
 * pass, or at once if an earlier pass is still under way; stop lets the executing task finish and
 * skips those behind it. Task failures go to the error callback, and the pass carries on.
 */
#include "AsyncTestSupport.h"

#include "async/UncaughtError.h"
#include "async/UpdateTaskScheduler.h"
#include "async/VirtualClock.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace vantrel::async;
using vantrel::async::testing::resultOf;

namespace {

// Records when each task starts and ends, in virtual milliseconds since the fixture began.
class UpdateTaskSchedulerTest : public ::testing::Test {
protected:
    struct Run {
        std::string name;
        long long startMs;
        long long endMs;
    };

    long long nowMs() const { return std::chrono::duration_cast<Duration>(clock.now() - origin).count(); }

    UpdateTaskScheduler::UpdateTask task(std::string name, Duration length, bool fails = false)
    {
        return [this, name, length, fails]() { return execute(name, length, fails); };
    }

    // Takes its arguments by value so that the coroutine frame owns them and a sleeping task does
    // not need the closure that started it.
    QCoro::Task<void> execute(std::string name, Duration length, bool fails)
    {
        const auto index = runs.size();
        runs.push_back({name, nowMs(), -1});
        co_await clock.sleep(length);
        // Looked up by index, since runs may have grown and moved its items during the sleep.
        // Until this point endMs is -1.
        runs[index].endMs = nowMs();
        if (fails) {
            throw std::runtime_error(name + " failed");
        }
    }

    std::vector<long long> startsOf(const std::string &name) const
    {
        std::vector<long long> starts;
        for (const auto &run : runs) {
            if (run.name == name) {
                starts.push_back(run.startMs);
            }
        }
        return starts;
    }

    std::vector<std::string> errors;
    VirtualClock clock;
    TimePoint origin = clock.now();
    std::vector<Run> runs;
    // Declared last and therefore destroyed first, while the errors, clock and runs used by its
    // callback and tasks still exist.
    UpdateTaskScheduler scheduler {clock, 1s, [this](std::exception_ptr error) {
                                       try {
                                           std::rethrow_exception(error);
                                       } catch (const std::exception &e) {
                                           errors.emplace_back(e.what());
                                       }
                                   }};
};

TEST_F(UpdateTaskSchedulerTest, PassesStartOneIntervalAfterThePreviousPassEnded)
{
    auto started = scheduler.start({task("a", 100ms), task("b", 100ms), task("c", 100ms)});
    EXPECT_FALSE(started.isReady());
    clock.advance(300ms);
    resultOf(started); // start finishes with the first pass
    clock.advance(2700ms);
    // A pass takes 3 * 100 ms and the 1 s interval counts from its end, so passes start 1300 ms
    // apart.
    EXPECT_EQ(startsOf("a"), (std::vector<long long> {0, 1300, 2600}));
    EXPECT_EQ(startsOf("c"), (std::vector<long long> {200, 1500, 2800}));
}

TEST_F(UpdateTaskSchedulerTest, AFailingTaskIsReportedOncePerPassAndTheRestStillRun)
{
    auto started = scheduler.start({task("a", 100ms, true), task("b", 100ms)});
    clock.advance(200ms + 1200ms);
    // The failure went to the callback, so the first pass does not rethrow it here.
    resultOf(started);
    EXPECT_EQ(errors, (std::vector<std::string> {"a failed", "a failed"}));
    EXPECT_EQ(startsOf("b"), (std::vector<long long> {100, 1300}));
}

TEST_F(UpdateTaskSchedulerTest, StopDuringTheSecondTaskEndsThePassBeforeTheThird)
{
    auto started = scheduler.start({task("a", 100ms), task("b", 100ms), task("c", 100ms)});
    clock.advance(150ms);
    scheduler.stop();
    // Turns false at once, although b goes on until 200 ms.
    EXPECT_FALSE(scheduler.isRunning());
    clock.advance(10s);
    resultOf(started);
    EXPECT_TRUE(startsOf("c").empty());
    EXPECT_EQ(runs.back().endMs, 200); // the executing task was not interrupted
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

TEST_F(UpdateTaskSchedulerTest, StopThenStartDuringATaskNeverOverlapsPasses)
{
    auto first = scheduler.start({task("a", 100ms), task("b", 100ms), task("c", 100ms)});
    clock.advance(150ms);
    scheduler.stop();
    auto second = scheduler.start({task("a", 100ms), task("b", 100ms), task("c", 100ms)});
    EXPECT_TRUE(second.isReady()); // the finishing pass starts the new loop
    clock.advance(5s);
    resultOf(first);
    // Old pass: a, b; the new first pass right after b ends at 200 ms, then every 1.3 s.
    EXPECT_EQ(startsOf("a"), (std::vector<long long> {0, 200, 1500, 2800, 4100}));
    // Runs are stored in start order, so comparing neighbours is enough. The last pass ended at
    // 4400 ms, so no endMs is still -1, a value that would pass the check without proving
    // anything.
    for (std::size_t i = 1; i < runs.size(); ++i) {
        EXPECT_GE(runs[i].startMs, runs[i - 1].endMs) << "task " << i << " overlaps the one before";
    }
}

TEST_F(UpdateTaskSchedulerTest, ANewListWhileRunningIsPickedUpByTheNextPassOnly)
{
    auto started = scheduler.start({task("a", 100ms)});
    clock.advance(50ms);
    auto replaced = scheduler.start({task("b", 100ms)});
    EXPECT_TRUE(replaced.isReady());
    // Reaches 1100 ms: a ends at 100 ms and the interval adds 1 s, which is when the new list
    // first takes effect.
    clock.advance(50ms + 1s);
    EXPECT_EQ(startsOf("a"), std::vector<long long> {0});
    EXPECT_EQ(startsOf("b"), std::vector<long long> {1100});
    EXPECT_EQ(runs.size(), 2U);
    scheduler.stop();
    clock.advance(100ms); // lets the executing task end
}

TEST_F(UpdateTaskSchedulerTest, AnEmptyListStartsNothingWhileStopped)
{
    auto started = scheduler.start({});
    EXPECT_TRUE(started.isReady());
    EXPECT_FALSE(scheduler.isRunning());
    clock.advance(5s);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

TEST(UpdateTaskScheduler, AFailingErrorCallbackFailsThatPassOnlyAndTheLoopGoesOn)
{
    VirtualClock clock;
    std::vector<std::exception_ptr> uncaught;
    // The handler refers to a local and is not tied to the scheduler, so the previous one is kept
    // and put back before the test returns.
    auto previous = setUncaughtErrorHandler([&](std::exception_ptr e) { uncaught.push_back(e); });
    int passes = 0;
    UpdateTaskScheduler scheduler(
        clock, 1s, [](std::exception_ptr) { throw std::logic_error("logger down"); });
    auto started = scheduler.start({[&]() -> QCoro::Task<void> {
        ++passes;
        co_await clock.sleep(10ms);
        throw std::runtime_error("task failed");
    }});
    clock.advance(10ms);
    // The awaiter gets the callback's logic_error, not the task's own runtime_error.
    EXPECT_THROW(resultOf(started), std::logic_error);
    // The first pass failed at 10 ms, so the second runs from 1010 to 1020 ms, just where this
    // advance stops.
    clock.advance(1010ms);
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(uncaught.size(), 1U); // the second pass had no awaiter
    EXPECT_TRUE(scheduler.isRunning());
    setUncaughtErrorHandler(std::move(previous));
}

TEST(UpdateTaskScheduler, DestroyedWhileAPassRunsLeavesNothingBehind)
{
    VirtualClock clock;
    int ended = 0;
    // Declared outside the block so that the pass can still be observed once the scheduler is
    // gone.
    QCoro::Task<void> started;
    {
        UpdateTaskScheduler scheduler(clock, 1s, nullptr);
        started = scheduler.start({[&]() -> QCoro::Task<void> {
                                       co_await clock.sleep(100ms);
                                       // Reached at 100 ms, after the scheduler's destruction. A
                                       // lambda coroutine finds its captures through the closure,
                                       // so the task list has to live on until then.
                                       ++ended;
                                   },
            [&]() -> QCoro::Task<void> {
                // Must not be reached: no further task starts after the destruction, so ended
                // stays at 1.
                ++ended;
                co_return;
            }});
    }
    clock.advance(5s);
    EXPECT_TRUE(started.isReady());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

} // namespace
