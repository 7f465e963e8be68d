/*
 * Runs a task list in passes that are chained by a one-shot timer. start(), stop(), the pass
 * coroutine and the timer callback meet in one shared State; the generation number tells a pass or
 * timer whether the start it belongs to is still current. A pass runs its tasks in order, clears
 * passInProgress, and then arms the timer for the next pass or, after a stop and restart in
 * between, begins the new loop at once.
 */
#include "async/UpdateTaskScheduler.h"

#include "async/UncaughtError.h"

#include <utility>

namespace vantrel::async {

struct UpdateTaskScheduler::State {
    State(Clock &c, Duration i, ErrorCallback e)
        : clock(c)
        , interval(i)
        , onError(std::move(e))
    {
    }

    Clock &clock;
    const Duration interval;
    const ErrorCallback onError;
    std::vector<UpdateTask> tasks;
    TimerHandle timer;
    bool running = false;
    bool passInProgress = false;
    // Raised at every start and stop, so passes and timers of an earlier start retire.
    std::uint64_t generation = 0;
};

UpdateTaskScheduler::UpdateTaskScheduler(Clock &clock, Duration interval, ErrorCallback onError)
    : m_state(std::make_shared<State>(clock, interval, std::move(onError)))
{
}

UpdateTaskScheduler::~UpdateTaskScheduler()
{
    stop();
}

QCoro::Task<void> UpdateTaskScheduler::start(std::vector<UpdateTask> tasks)
{
    // The frame keeps its own reference, since the scheduler may be destroyed while the first pass
    // is awaited.
    const auto state = m_state;
    const bool wasRunning = state->running;
    state->tasks = std::move(tasks);
    if (state->tasks.empty() || wasRunning) {
        co_return;
    }
    state->running = true;
    ++state->generation;
    state->timer.cancel();
    // A pass of the stopped loop that is still finishing starts the new loop itself when it ends.
    if (!state->passInProgress) {
        co_await runPass(state, state->generation);
    }
}

void UpdateTaskScheduler::stop()
{
    m_state->running = false;
    ++m_state->generation;
    m_state->timer.cancel();
}

bool UpdateTaskScheduler::isRunning() const
{
    return m_state->running;
}

QCoro::Task<void> UpdateTaskScheduler::runPass(std::shared_ptr<State> state, std::uint64_t generation)
{
    if (!state->running || state->generation != generation || state->passInProgress) {
        co_return;
    }
    state->passInProgress = true;
    // A copy, because start() may replace the list while a task is suspended.
    const auto tasks = state->tasks;
    std::exception_ptr callbackError;
    for (const auto &task : tasks) {
        if (!state->running || state->generation != generation) {
            break;
        }
        std::exception_ptr taskError;
        try {
            co_await task();
        } catch (...) {
            taskError = std::current_exception();
        }
        if (taskError && state->onError) {
            try {
                state->onError(taskError);
            } catch (...) {
                callbackError = std::current_exception();
                break;
            }
        }
    }
    // Must be cleared before the detach below: the new pass starts running at once and would
    // return at its own check.
    state->passInProgress = false;
    if (state->running) {
        if (state->generation != generation) {
            // Stopped and started again during this pass: the new loop begins now, not an
            // interval later, and never beside this pass.
            detach(runPass(state, state->generation));
        } else {
            // The weak pointer avoids a cycle, as the state owns this timer.
            state->timer
                = state->clock.singleShot(state->interval, [weak = std::weak_ptr<State>(state), generation] {
                      if (const auto current = weak.lock()) {
                          current->timer.cancel();
                          detach(runPass(current, generation));
                      }
                  });
        }
    }
    // Thrown only now, so a failing callback ends this pass but not the loop.
    if (callbackError) {
        std::rethrow_exception(callbackError);
    }
}

} // namespace vantrel::async
