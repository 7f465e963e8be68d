#pragma once

#include <QCoroTask>

#include <functional>

namespace vantrel::panel {

// The bridge between sign-out and the embedded support chat's web session: sign-out asks for a
// reset, which runs now when the chat exists, or as soon as it is next created. The owner keeps
// one for the whole process and hands it to both sides.
class OnlineSupportSessionControl final {
public:
    using ResetHandler = std::function<QCoro::Task<void>()>;

    // The chat's session was created; a reset asked for before runs now.
    void registerResetHandler(ResetHandler handler);
    void unregisterResetHandler() { m_handler = nullptr; }
    // Runs the registered handler and waits for it; without one, marks the reset pending.
    QCoro::Task<void> reset();
    bool resetPending() const { return m_pendingReset; }

private:
    ResetHandler m_handler;
    bool m_pendingReset = false;
};

} // namespace vantrel::panel
