#pragma once

#include "panel/records/PanelProxyEndpoint.h"

#include <QNetworkProxy>
#include <QString>

#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace vantrel::panel {

// Makes an HTTP client open every connection through a local SOCKS5 endpoint.
namespace PanelProxyHttpClientFactory {

class EndpointError final : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// False when the URL yields no endpoint (the client is left as it was);
// otherwise applies it and gives true.
bool applyProxy(QNetworkAccessManager &client, const std::optional<QString> &proxyUrl);
// Target host names are resolved by the proxy and TLS is checked as usual
// inside the tunnel. The endpoint itself must be a numeric address: it is
// never looked up, and a name throws EndpointError.
void applyEndpoint(QNetworkAccessManager &client, const PanelProxyEndpoint &endpoint);
// The proxy applyEndpoint installs, for clients that take a proxy rather than a network access
// manager. Throws EndpointError as applyEndpoint does.
QNetworkProxy networkProxyFor(const PanelProxyEndpoint &endpoint);

} // namespace PanelProxyHttpClientFactory

} // namespace vantrel::panel
