#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace vantrel::platform {

// Runs asynchronous steps one at a time, in the order they asked, on the event
// loop: `auto turn = co_await chain.lock();` waits for every earlier step to
// end, and the turn passes on when `turn` goes out of scope, whether the step
// succeeded or threw. A chain that goes resumes none of the steps still
// waiting, and a turn that outlives its chain hands nothing on.
class SerialChain final {
    struct State {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

public:
    class Turn final {
    public:
        explicit Turn(std::weak_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        Turn(Turn &&other) noexcept
            : m_state(std::exchange(other.m_state, {}))
        {
        }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        Turn &operator=(Turn &&) = delete;
        ~Turn()
        {
            if (const auto state = m_state.lock()) {
                release(state);
            }
        }

    private:
        std::weak_ptr<State> m_state;
    };

    class Awaiter final {
    public:
        explicit Awaiter(std::weak_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        bool await_ready() const noexcept
        {
            const auto state = m_state.lock();
            if (state->busy) {
                return false;
            }
            state->busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { m_state.lock()->waiting.push_back(handle); }
        Turn await_resume() noexcept { return Turn(m_state); }

    private:
        // Weak, so that a step waiting here does not keep a chain that went.
        std::weak_ptr<State> m_state;
    };

    SerialChain() = default;
    SerialChain(const SerialChain &) = delete;
    SerialChain &operator=(const SerialChain &) = delete;

    Awaiter lock() { return Awaiter(m_state); }

private:
    static void release(const std::shared_ptr<State> &state)
    {
        if (state->waiting.empty()) {
            state->busy = false;
            return;
        }
        // The turn moves straight to the next waiter, so nobody can slip in
        // between two queued steps. The waiter resumes on the next event-loop
        // turn: the step that just ended finishes its own synchronous work
        // first (a caller whose load just completed applies its change before
        // those that queued behind it), and long queues never nest resumes.
        const auto next = state->waiting.front();
        state->waiting.pop_front();
        auto *loop = QCoreApplication::instance();
        if (!loop) {
            next.resume();
            return;
        }
        QMetaObject::invokeMethod(
            loop,
            [next, alive = std::weak_ptr<State>(state)] {
                // A chain that went meanwhile resumes nobody: its steps belonged to its owner.
                if (alive.lock()) {
                    next.resume();
                }
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace vantrel::platform
