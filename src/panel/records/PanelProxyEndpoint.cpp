#include "panel/records/PanelProxyEndpoint.h"

#include "panel/records/UriReference.h"

namespace vantrel::panel {

std::optional<QString> PanelProxyEndpoint::normalizeUrl(const std::optional<QString> &url)
{
    if (!url) {
        return std::nullopt;
    }
    const QString trimmed = url->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

std::optional<PanelProxyEndpoint> PanelProxyEndpoint::parse(const std::optional<QString> &url)
{
    auto text = normalizeUrl(url);
    if (!text) {
        return std::nullopt;
    }
    if (!text->contains(QLatin1String("://"))) {
        text = QStringLiteral("socks5://") + *text;
    }
    const auto uri = UriReference::parse(*text);
    if (!uri || uri->host.isEmpty()) {
        return std::nullopt;
    }
    int port = uri->port.value_or(0);
    if (!uri->port) {
        const QString scheme = uri->schemeLower();
        port = scheme == QLatin1String("http") ? 80 : scheme == QLatin1String("https") ? 443 : 0;
    }
    if (port <= 0) {
        return std::nullopt;
    }
    PanelProxyEndpoint endpoint;
    endpoint.host = uri->host;
    endpoint.port = port;
    if (uri->hasUserInfo && !uri->userInfo.isEmpty()) {
        const QString userInfo = percentDecode(uri->userInfo).value_or(uri->userInfo);
        const qsizetype colon = userInfo.indexOf(u':');
        if (colon >= 0) {
            endpoint.username = userInfo.first(colon);
            endpoint.password = userInfo.sliced(colon + 1);
        } else {
            endpoint.username = userInfo;
        }
    }
    return endpoint;
}

bool PanelProxyEndpoint::isSameUrl(const std::optional<QString> &a, const std::optional<QString> &b)
{
    const auto left = normalizeUrl(a);
    const auto right = normalizeUrl(b);
    if (!left || !right) {
        return !left && !right;
    }
    return left->compare(*right, Qt::CaseInsensitive) == 0;
}

} // namespace vantrel::panel
