#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace vantrel::panel {

// The core configuration of the panel's fallback route: the file the core loads while the route
// holds, and the delay-test URL it is set up with.
struct RouteConfig {
    QByteArray yaml;
    QString testUrl;
    bool operator==(const RouteConfig &) const = default;
};

// What the panel's fallback route asks of whoever owns the core. The route only says whether it
// is wanted; the owner decides what the core runs, and the user's own proxy comes first.
class RouteCore {
public:
    RouteCore() = default;
    RouteCore(const RouteCore &) = delete;
    RouteCore &operator=(const RouteCore &) = delete;
    virtual ~RouteCore() = default;

    // The panel needs the route with this configuration (none: no longer). Resolves once the
    // core has settled on what is wanted; true when the route then runs with its listener open.
    virtual QCoro::Task<bool> wantRoute(std::optional<RouteConfig> config) = 0;
    // The core runs the route's configuration and its listener is open.
    virtual bool routeRuns() const = 0;
    // The core runs the user's configuration and the user's listener is open.
    virtual bool userProxyRuns() const = 0;
    // The client is ending: nothing more goes through the core, nor through its ports.
    virtual bool closed() const { return false; }
};

} // namespace vantrel::panel
