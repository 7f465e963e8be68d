// Placeholder definitions of the run-state and group steps that the profile
// road calls, so the library links before their real definitions arrive. The
// real ones replace this file.
#include "app/AppController.h"

namespace vantrel::app {

QCoro::Task<void> AppController::updateStatus(bool)
{
    co_return;
}

QCoro::Task<bool> AppController::requestAdmin(bool)
{
    co_return true;
}

QCoro::Task<void> AppController::refreshPanelApiRouteForRuntimeProxy()
{
    co_return;
}

QCoro::Task<void> AppController::updateGroups()
{
    co_return;
}

QCoro::Task<void> AppController::updateProviders()
{
    co_return;
}

void AppController::addCheckIpNumDebounce()
{
}

void AppController::clearDelay()
{
}

} // namespace vantrel::app
