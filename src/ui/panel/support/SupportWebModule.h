#pragma once

#include "ui/panel/support/SupportWebBackend.h"

#include <functional>

namespace vantrel::ui::panel {

// Hands out the engine; throws SupportPluginUnavailable when it cannot be had. A failed load
// is tried again on the next call.
using SupportWebBackendSource = std::function<SupportWebBackend &()>;

// The engine's module next to the executable.
QString defaultSupportWebModulePath();

// Loads the module at `path` on the first call that needs it and keeps it for the rest of the
// process: the engine cannot be unloaded once it has started.
SupportWebBackendSource supportWebModuleSource(QString path = defaultSupportWebModulePath());

// Whether any library of the web engine is mapped into this process.
bool webEngineLibrariesMapped();

} // namespace vantrel::ui::panel
