/*
 * Carries a one-time cancel signal from a source to its tokens. Source and tokens share one state,
 * which holds the flag and the callbacks, while a registration refers to it weakly and takes its
 * callback out when it is dropped. Cancelling sets the flag first and then runs the callbacks, so
 * code called from them already sees the token as cancelled. A linked cancellation registers one
 * callback per given token, each cancelling the same source.
 */
#include "async/CancellationToken.h"

#include <atomic>
#include <map>
#include <utility>

namespace vantrel::async {

namespace detail {

class CancellationState final {
public:
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    std::uint64_t add(std::function<void()> callback)
    {
        // Ids begin at 1, which leaves 0 to mean no registration. The map is ordered by id, so
        // callbacks run in the order they were added.
        const auto id = ++m_lastId;
        m_callbacks.emplace(id, std::move(callback));
        return id;
    }

    // An id that is 0 or whose callback has already been taken out erases nothing.
    void remove(std::uint64_t id) { m_callbacks.erase(id); }

    void cancel()
    {
        // The exchange returns the old value, so a second or nested cancel stops here.
        if (m_cancelled.exchange(true, std::memory_order_acq_rel)) {
            return;
        }
        // One at a time: a callback may resume a coroutine that drops other registrations,
        // and those must then not run.
        while (!m_callbacks.empty()) {
            // The entry leaves the map before its callback runs, so the callback may remove any
            // registration, its own included, and is still held by the node. With ids 1, 2 and 3,
            // if the first callback removes 2, the loop goes on with 3.
            auto node = m_callbacks.extract(m_callbacks.begin());
            node.mapped()();
        }
    }

private:
    // Atomic so that work on a background thread may poll it; callbacks belong to the event loop.
    std::atomic<bool> m_cancelled {false};
    std::uint64_t m_lastId = 0;
    std::map<std::uint64_t, std::function<void()>> m_callbacks;
};

} // namespace detail

CancellationRegistration::CancellationRegistration(
    std::weak_ptr<detail::CancellationState> state, std::uint64_t id)
    : m_state(std::move(state))
    , m_id(id)
{
}

CancellationRegistration::CancellationRegistration(CancellationRegistration &&other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
{
}

CancellationRegistration &CancellationRegistration::operator=(CancellationRegistration &&other) noexcept
{
    // Without this test, a self-move would remove the callback it is meant to keep.
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancellationRegistration::~CancellationRegistration()
{
    reset();
}

void CancellationRegistration::reset()
{
    // If the state is already gone, its callbacks went with it and there is nothing to remove.
    if (auto state = m_state.lock()) {
        state->remove(m_id);
    }
    m_state.reset();
    m_id = 0;
}

CancellationToken::CancellationToken(std::shared_ptr<detail::CancellationState> state)
    : m_state(std::move(state))
{
}

bool CancellationToken::isCancelled() const
{
    // A token without a state counts as not cancelled.
    return m_state && m_state->isCancelled();
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled()) {
        throw Cancelled();
    }
}

CancellationRegistration CancellationToken::onCancel(std::function<void()> callback) const
{
    if (!m_state) {
        return {};
    }
    // On a token already cancelled the callback runs here, before this call returns, and nothing
    // is left to remove. Otherwise the caller must keep the returned registration, since dropping
    // it removes the callback.
    if (m_state->isCancelled()) {
        callback();
        return {};
    }
    return CancellationRegistration(m_state, m_state->add(std::move(callback)));
}

CancellationSource::CancellationSource()
    : m_state(std::make_shared<detail::CancellationState>())
{
}

CancellationToken CancellationSource::token() const
{
    return CancellationToken(m_state);
}

void CancellationSource::cancel()
{
    m_state->cancel();
}

bool CancellationSource::isCancelled() const
{
    return m_state->isCancelled();
}

LinkedCancellation::LinkedCancellation(std::initializer_list<CancellationToken> tokens)
{
    for (const CancellationToken &token : tokens) {
        // A copy of the source: the callback must not point into this object.
        m_registrations.push_back(token.onCancel([source = m_source]() mutable { source.cancel(); }));
    }
}

} // namespace vantrel::async
