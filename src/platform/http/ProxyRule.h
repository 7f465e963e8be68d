#pragma once

#include "platform/CommonPrint.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QString>
#include <QUrl>

#include <functional>

namespace vantrel::platform::http {

// What the route of the client's own HTTP traffic depends on, read afresh for
// every request so that a request made just after the proxy started already
// goes through the core.
struct RouteState {
    bool proxyRunning = false;
    int mixedPort = 7890;
    bool fallbackActive = false;
};

using RouteStateSource = std::function<RouteState()>;

// The panel's temporary fallback configuration listens here; only its host and
// port are used, as an HTTP proxy route to that configuration's mixed port.
inline constexpr auto kFallbackProxyUrl = "socks5://127.0.0.1:17890";

// The scheme, host and port of a URL: what may be written to a log line, since
// paths, queries and user information carry subscription tokens.
QString urlOrigin(const QUrl &url);
// The URL without user information, query or fragment.
QString redactedUrl(const QUrl &url);

// Chooses the route of each HTTP request of the client: "DIRECT" for the host
// 127.0.0.1, the core's mixed port while the proxy runs, the fallback route
// while it is up, else direct. Every decision but the first is logged.
class ProxyRule final {
public:
    ProxyRule(RouteStateSource state, const CommonPrint &print);

    // The directive in the usual proxy-chooser form ("DIRECT", "PROXY host:port").
    QString handleFindProxy(const QUrl &url) const;
    // The same decision as a proxy for the network stack.
    QNetworkProxy proxyFor(const QUrl &url) const;

private:
    RouteStateSource m_state;
    const CommonPrint &m_print;
};

// Hands a rule to the network stack. Only HTTP requests are routed: sockets
// and listeners (the core link's listener, the readiness probe, the helper
// calls' own sockets) always stay direct, since an HTTP proxy can neither
// listen nor be the way to a loopback peer.
class ProxyRuleFactory final : public QNetworkProxyFactory {
public:
    explicit ProxyRuleFactory(const ProxyRule &rule);
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

private:
    const ProxyRule &m_rule;
};

// Installs the rule as the process's route for as long as it lives: clients
// made with the default route follow it, and so does any other network access
// manager of the process through the application proxy factory. The program
// keeps it for its whole run; tests scope it.
class ProxyRuleInstallation final {
public:
    explicit ProxyRuleInstallation(const ProxyRule &rule);
    ~ProxyRuleInstallation();
    ProxyRuleInstallation(const ProxyRuleInstallation &) = delete;
    ProxyRuleInstallation &operator=(const ProxyRuleInstallation &) = delete;
};

// Follows whichever rule is installed at the time of each request, and goes
// direct while none is. The network stack's own application-level lookup
// sends every loopback name direct before asking any factory, which would
// keep "localhost" away from the core, so the clients of this library carry
// this factory themselves.
class InstalledRuleFactory final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;
};

} // namespace vantrel::platform::http
