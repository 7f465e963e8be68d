#pragma once

#include <QString>

#include <optional>

namespace vantrel::panel {

// A local SOCKS5 proxy that panel requests go through, read from the URL
// text it is handed around as ("socks5://127.0.0.1:17890").
struct PanelProxyEndpoint {
    // As the URL gives it; IPv6 without brackets.
    QString host;
    int port = 0;
    std::optional<QString> username;
    std::optional<QString> password;

    bool operator==(const PanelProxyEndpoint &) const = default;

    // The trimmed text; none for none or a blank text.
    static std::optional<QString> normalizeUrl(const std::optional<QString> &url);
    // None unless the text has a host and a port above 0. The scheme is not
    // checked (every endpoint is used as SOCKS5), and a text without "://"
    // is read as "socks5://…". Only http and https have default ports.
    static std::optional<PanelProxyEndpoint> parse(const std::optional<QString> &url);
    // Same normalised text ignoring case; two absent or blank URLs are the same.
    static bool isSameUrl(const std::optional<QString> &a, const std::optional<QString> &b);
};

} // namespace vantrel::panel
