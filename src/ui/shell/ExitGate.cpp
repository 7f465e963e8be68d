/*
 * Puts the window's leave gate before the controller's exit and back handling, so that a refusal
 * there stops the coroutine before the controller is called.
 */
#include "ui/shell/ExitGate.h"

#include "app/AppController.h"
#include "state/StateRoot.h"
#include "ui/kit/navigation/Navigator.h"

namespace vantrel::ui::shell {

QCoro::Task<void> exitAskedByUser(app::AppController &controller, QPointer<QWidget> window)
{
    // A window already destroyed reads as null here, and the exit then goes on without questions.
    if (window != nullptr) {
        auto passing = kit::LeaveGate::pass(window);
        if (!co_await passing) {
            co_return;
        }
    }
    auto exiting = controller.handleExit();
    co_await exiting;
}

QCoro::Task<void> backOrExitAskedByUser(app::AppController &controller, QPointer<QWidget> window)
{
    auto &root = controller.root();
    // With `minimizeOnExit` true, `ends` is false: the gate is skipped, yet `handleBackOrExit`
    // still runs.
    const bool ends = !root.runTimeStates().backBlockProvider().value()
        && !root.configStates().appSettingProvider().value().minimizeOnExit;
    if (ends && window != nullptr) {
        auto passing = kit::LeaveGate::pass(window);
        if (!co_await passing) {
            co_return;
        }
    }
    auto closing = controller.handleBackOrExit();
    co_await closing;
}

} // namespace vantrel::ui::shell
