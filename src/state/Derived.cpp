/*
 * Collects weak references to derived values and flushes them from one queued event-loop call.
 */
#include "state/Derived.h"

namespace vantrel::state::detail {

FlushQueue &FlushQueue::forThisThread()
{
    thread_local FlushQueue queue;
    return queue;
}

void FlushQueue::add(std::weak_ptr<DerivedNode> node)
{
    m_pending.push_back(std::move(node));
    if (m_posted) {
        return;
    }
    m_posted = true;
    if (!m_context) {
        m_context = std::make_unique<QObject>();
    }
    QMetaObject::invokeMethod(
        m_context.get(), [this] { run(); }, Qt::QueuedConnection);
}

void FlushQueue::run()
{
    // Cleared before the flushes, as m_pending is emptied: an add() from a listener then posts a
    // new run and leaves the batch being walked untouched.
    m_posted = false;
    const std::vector<std::weak_ptr<DerivedNode>> batch = std::exchange(m_pending, {});
    for (const auto &weak : batch) {
        // Held for the whole flush: a listener may drop the last handle.
        if (const auto node = weak.lock()) {
            node->flush();
        }
    }
}

} // namespace vantrel::state::detail
