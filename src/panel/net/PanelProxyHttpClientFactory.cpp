/*
 * Turns a proxy URL or a parsed endpoint into a SOCKS5 proxy setting, with the address and port
 * checks in networkProxyFor, the step that applyProxy and applyEndpoint both end in.
 */
#include "panel/net/PanelProxyHttpClientFactory.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

namespace vantrel::panel::PanelProxyHttpClientFactory {

bool applyProxy(QNetworkAccessManager &client, const std::optional<QString> &proxyUrl)
{
    const auto endpoint = PanelProxyEndpoint::parse(proxyUrl);
    if (!endpoint) {
        return false;
    }
    // The parsed endpoint can still be refused here, with an EndpointError instead of false.
    applyEndpoint(client, *endpoint);
    return true;
}

void applyEndpoint(QNetworkAccessManager &client, const PanelProxyEndpoint &endpoint)
{
    client.setProxy(networkProxyFor(endpoint));
}

QNetworkProxy networkProxyFor(const PanelProxyEndpoint &endpoint)
{
    QHostAddress address;
    if (!address.setAddress(endpoint.host)) {
        throw EndpointError("The proxy endpoint must be a numeric address, not a host name");
    }
    // The range check also keeps the cast to quint16 below from wrapping: 65536 would become port
    // 0.
    if (endpoint.port <= 0 || endpoint.port > 65535) {
        throw EndpointError("The proxy endpoint has no valid port");
    }
    QNetworkProxy proxy(QNetworkProxy::Socks5Proxy, address.toString(), quint16(endpoint.port),
        endpoint.username.value_or(QString()), endpoint.password.value_or(QString()));
    // Target names go to the proxy unresolved, as the core's port expects.
    proxy.setCapabilities(proxy.capabilities() | QNetworkProxy::HostNameLookupCapability);
    return proxy;
}

} // namespace vantrel::panel::PanelProxyHttpClientFactory
