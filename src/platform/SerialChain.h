#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>
#include <utility>

namespace vantrel::platform {

// Runs asynchronous steps one at a time, in the order they asked, on the event
// loop: `auto turn = co_await chain.lock();` waits for every earlier step to
// end, and the turn passes on when `turn` goes out of scope, whether the step
// succeeded or threw. Must outlive every step that waits on it.
class SerialChain final {
public:
    class Turn final {
    public:
        explicit Turn(SerialChain *chain)
            : m_chain(chain)
        {
        }
        Turn(Turn &&other) noexcept
            : m_chain(std::exchange(other.m_chain, nullptr))
        {
        }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        Turn &operator=(Turn &&) = delete;
        ~Turn()
        {
            if (m_chain) {
                m_chain->release();
            }
        }

    private:
        SerialChain *m_chain;
    };

    class Awaiter final {
    public:
        explicit Awaiter(SerialChain &chain)
            : m_chain(chain)
        {
        }
        bool await_ready() const noexcept
        {
            if (m_chain.m_busy) {
                return false;
            }
            m_chain.m_busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { m_chain.m_waiting.push_back(handle); }
        Turn await_resume() noexcept { return Turn(&m_chain); }

    private:
        SerialChain &m_chain;
    };

    SerialChain() = default;
    SerialChain(const SerialChain &) = delete;
    SerialChain &operator=(const SerialChain &) = delete;

    Awaiter lock() { return Awaiter(*this); }

private:
    void release()
    {
        if (m_waiting.empty()) {
            m_busy = false;
            return;
        }
        // The turn moves straight to the next waiter, so nobody can slip in
        // between two queued steps. The waiter resumes on the next event-loop
        // turn: the step that just ended finishes its own synchronous work
        // first (a caller whose load just completed applies its change before
        // those that queued behind it), and long queues never nest resumes.
        const auto next = m_waiting.front();
        m_waiting.pop_front();
        auto *loop = QCoreApplication::instance();
        if (!loop) {
            next.resume();
            return;
        }
        QMetaObject::invokeMethod(
            loop, [next] { next.resume(); }, Qt::QueuedConnection);
    }

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

} // namespace vantrel::platform
