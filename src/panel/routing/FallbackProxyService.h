#pragma once

#include "panel/routing/RouteCore.h"
#include "platform/http/ProxyRule.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace vantrel::panel {

// The resolvers and the delay-test URL of the temporary configuration. Public services that any
// core can reach; a build may hand in its own.
struct FallbackRouteSettings {
    std::vector<QString> nameservers {QStringLiteral("https://dns.alidns.com/dns-query"),
        QStringLiteral("https://doh.pub/dns-query"), QStringLiteral("https://dns.google/dns-query")};
    // The second by address, so that it still answers when name lookups are what is blocked.
    std::vector<QString> fallbackNameservers {
        QStringLiteral("https://cloudflare-dns.com/dns-query"), QStringLiteral("https://1.1.1.1/dns-query")};
    QString testUrl = QStringLiteral("https://www.gstatic.com/generate_204");
};

// The panel's side of the temporary fallback route: whether the panel needs it, the links it
// runs through (kept whichever road the last race took, so that the route can come back when
// the user's proxy stops), and the core configuration made of them. What the core runs is the
// core owner's to decide: this service only says what the panel wants.
class FallbackProxyService final {
public:
    static constexpr int kPort = 17890;
    // The same endpoint the process-wide HTTP rule sends other requests to while the route is up.
    static constexpr auto kProxyUrl = platform::http::kFallbackProxyUrl;
    static constexpr auto kGroupName = "FallbackAuto";

    explicit FallbackProxyService(RouteCore &core, FallbackRouteSettings settings = {});
    FallbackProxyService(const FallbackProxyService &) = delete;
    FallbackProxyService &operator=(const FallbackProxyService &) = delete;
    ~FallbackProxyService();

    static QString proxyUrl() { return QString::fromLatin1(kProxyUrl); }

    // Asks for the route through these links; true when the core then runs it with its
    // listener open. False at once for links that give no proxy (the route is no longer
    // wanted then), and while the user's proxy runs (the route stays wanted, for when it
    // stops). Never fails.
    QCoro::Task<bool> init(QStringList links);
    // The last links again; false at once when there are none.
    QCoro::Task<bool> reinit();
    // Keeps the links for a later reinit without asking for the route.
    void rememberLinks(const QStringList &links);
    bool hasLinks() const { return !m_links.isEmpty(); }
    const QStringList &links() const { return m_links; }
    // The panel no longer needs the route; resolves once the core has settled. Never fails.
    QCoro::Task<void> stop();

    // The core runs the route's configuration with its listener open.
    bool isActive() const { return m_core.routeRuns(); }
    // The panel asked for the route and has not called it off.
    bool isWanted() const { return m_wanted; }
    // The client is ending: no race goes through the core's ports any more.
    bool closing() const { return m_core.closed(); }

    nlohmann::ordered_json buildFallbackConfig(const std::vector<nlohmann::ordered_json> &entries) const;

private:
    RouteCore &m_core;
    FallbackRouteSettings m_settings;
    QStringList m_links;
    bool m_wanted = false;
    // Outlives this object for the coroutines that wake up after it is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantrel::panel
