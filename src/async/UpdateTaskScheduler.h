#pragma once

#include "async/Clock.h"

#include <QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace vantrel::async {

// Runs a list of asynchronous tasks over and over, one after another within a pass; the next
// pass starts one interval after the previous one ended, so passes never overlap however long a
// task takes. Failing tasks go to the error callback and the pass goes on.
class UpdateTaskScheduler final {
public:
    using UpdateTask = std::function<QCoro::Task<void>()>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    UpdateTaskScheduler(Clock &clock, Duration interval, ErrorCallback onError);
    UpdateTaskScheduler(const UpdateTaskScheduler &) = delete;
    UpdateTaskScheduler &operator=(const UpdateTaskScheduler &) = delete;
    ~UpdateTaskScheduler();

    // Always takes the list for the next pass. Starting a stopped loop with a non-empty list
    // finishes after the first pass; otherwise it finishes at once. A failing error callback
    // fails the pass's awaiter (this start, or the uncaught-error handler for later passes).
    QCoro::Task<void> start(std::vector<UpdateTask> tasks);
    // The executing task finishes; the pass ends before its next task and no pass follows.
    void stop();
    bool isRunning() const;

private:
    struct State;

    static QCoro::Task<void> runPass(std::shared_ptr<State> state, std::uint64_t generation);

    // Shared with the passes in flight, which may outlive the scheduler.
    std::shared_ptr<State> m_state;
};

} // namespace vantrel::async
