#pragma once

#include "platform/AppPath.h"
#include "platform/desktop/LaunchEntry.h"
#include "platform/desktop/Protocol.h"
#include "platform/desktop/Registry.h"

#include <memory>

namespace vantrel::platform {

// The system registry where there is one; elsewhere the JSON stand-in
// "registry.json" in the data directory.
std::unique_ptr<Registry> makePlatformRegistry(const AppPath &paths);

// The Run value in the registry where there is one; elsewhere the user's
// autostart folder.
std::unique_ptr<LaunchEntry> makePlatformLaunchEntry(Registry &registry);

// The running program as the system names it in commands: links resolved,
// native separators.
QString runningExecutablePath();

// Start-up's clean-up of the URL schemes earlier versions registered:
// "clash", "clashmeta" and "Drexo", in this order.
void unregisterLegacySchemes(Protocol &protocol);

} // namespace vantrel::platform
