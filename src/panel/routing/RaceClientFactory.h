#pragma once

#include "async/Clock.h"
#include "panel/discovery/DomainRacingService.h"

namespace vantrel::panel {

// Probe clients for the API host race: direct ones that ignore the process's proxy rule, and ones
// that open every connection through the local SOCKS5 proxy the race names. A proxy URL that
// yields no numeric endpoint gives no client, so that probe simply loses.
DomainRacingService::ClientFactory makeRaceClientFactory(async::Clock &clock);

} // namespace vantrel::panel
