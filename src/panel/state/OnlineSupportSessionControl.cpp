#include "panel/state/OnlineSupportSessionControl.h"

#include "async/UncaughtError.h"

#include <utility>

namespace vantrel::panel {

void OnlineSupportSessionControl::registerResetHandler(ResetHandler handler)
{
    m_handler = std::move(handler);
    if (m_pendingReset && m_handler) {
        m_pendingReset = false;
        async::detach(m_handler());
    }
}

QCoro::Task<void> OnlineSupportSessionControl::reset()
{
    if (!m_handler) {
        m_pendingReset = true;
        co_return;
    }
    // A copy: the handler may be replaced while its reset runs.
    ResetHandler handler = m_handler;
    co_await handler();
}

} // namespace vantrel::panel
