/*
 * Builds the services in member declaration order, so the paths, clock and log exist before the
 * stores that use them.
 */
#include "app/AppServices.h"

namespace vantrel::app {

AppServices::AppServices(async::Clock &clock, platform::AppPath paths)
    : m_clock(clock)
    , m_paths(std::move(paths))
    , m_diagnosticLog(m_paths, m_clock)
    , m_protector(protect::makePlatformProtector(m_paths.userKeyPath()))
    , m_prefsStore(m_paths, &m_diagnosticLog)
    , m_preferences(m_prefsStore, *m_protector)
{
}

} // namespace vantrel::app
