#pragma once

// The wait for the orderly exit inside the end-of-session message, with nothing but the standard
// library, so that the same loop runs under the client's toolkit, in the Windows layer's tests
// and on any system's build of the client's tests.

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace vantrel::win32 {

// The system may end the process as soon as the end-of-session message returns, so the message
// is held while the orderly exit runs, until it has finished or the limit has passed. The system
// asks every top-level window of the program: the exit starts once, and every later message
// waits for the same end within the first one's limit.
class ExitHold final {
public:
    struct Steps {
        // Starts the orderly exit and returns.
        std::function<void()> beginExit;
        // Whether the exit has finished.
        std::function<bool()> exitDone;
        // Runs the thread's events for at most the given time; it must go on running them when
        // the program has been asked to quit.
        std::function<void(std::chrono::milliseconds)> runEvents;
    };

    explicit ExitHold(Steps steps)
        : m_steps(std::move(steps))
    {
    }

    // Whether the exit has finished when the wait ends.
    bool hold(std::chrono::milliseconds limit)
    {
        if (!m_deadline) {
            m_deadline = std::chrono::steady_clock::now() + limit;
            m_steps.beginExit();
        }
        while (!m_steps.exitDone()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *m_deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            m_steps.runEvents(left);
        }
        return true;
    }

private:
    Steps m_steps;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
};

} // namespace vantrel::win32
