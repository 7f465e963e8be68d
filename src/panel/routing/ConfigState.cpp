/*
 * Answers two questions from the state's fields alone, changing none of them.
 */
#include "panel/routing/ConfigState.h"

namespace vantrel::panel {

std::optional<QString> ConfigState::apiBaseUrl() const
{
    if (offlineMode) {
        return std::nullopt;
    }
    if (activeApiUrl) {
        return activeApiUrl;
    }
    // A loaded configuration without a primary host falls through to the cached one;
    // hasFallbackProxies has no such second try.
    if (config) {
        if (auto host = config->primaryHost()) {
            return host;
        }
    }
    if (cachedConfig) {
        return cachedConfig->primaryHost();
    }
    return std::nullopt;
}

bool ConfigState::hasFallbackProxies() const
{
    const SharedAppConfig used = currentOrCached();
    return used && !used->fallbackProxies.isEmpty();
}

} // namespace vantrel::panel
