#pragma once

#include "panel/records/AppConfig.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel::panel {

using SharedAppConfig = std::shared_ptr<const AppConfig>;

// The panel's app configuration and the road to its API, as every panel screen and the account
// state read it. Configurations are shared and compared by identity: a load always hands out a
// new one, and comparing whole documents on every change would buy nothing.
struct ConfigState {
    // Loaded in this run and in use.
    SharedAppConfig config;
    // The last good configuration: from the preference cache, or the current one after a load.
    SharedAppConfig cachedConfig;
    bool isLoading = false;
    // The last failure's text, or an error key the screens localise.
    std::optional<QString> error;
    // Chosen by the last race.
    std::optional<QString> activeApiUrl;
    // The SOCKS5 URL the API is reached through; none when direct.
    std::optional<QString> activeProxyUrl;
    bool apiNeedsProxy = false;
    // The panel cannot be reached; the cached configuration stands in.
    bool offlineMode = false;
    std::optional<QDateTime> cachedConfigSavedAt;
    bool cachedConfigStale = false;

    bool operator==(const ConfigState &) const = default;

    // None in offline mode; else the active URL, or the primary host of the configuration in use
    // or of the cached one.
    std::optional<QString> apiBaseUrl() const;
    bool hasFallbackProxies() const;
    // The configuration in use, or the cached one.
    SharedAppConfig currentOrCached() const { return config ? config : cachedConfig; }
};

} // namespace vantrel::panel
