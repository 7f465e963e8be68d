/*
 * Takes a share link apart by cutting the text from the outside in: the fragment first, then the
 * query, the path and the user info, until only the authority is left for parseAuthority. Each cut
 * shortens what the next one searches, so the order decides where a delimiter counts. A failed
 * query, host or port gives up the whole link.
 */
#include "panel/links/ShareUrl.h"

#include "runtime/Encoding.h"

namespace vantrel::panel {

namespace {

bool isHostChar(QChar c)
{
    if (c.unicode() <= 0x20 || c.unicode() == 0x7f) {
        return false;
    }
    // Colons are not listed, since an IPv6 host passes through the same check.
    static const QString forbidden = QStringLiteral("<>\"{}|\\^`@/?#");
    return !forbidden.contains(c);
}

std::optional<int> parsePort(QStringView text)
{
    if (text.isEmpty()) {
        return 0;
    }
    // Five digits keep the value at 99999 or less, so the sum cannot overflow; the range check
    // follows after the loop.
    if (text.size() > 5) {
        return std::nullopt;
    }
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= 65535 ? std::optional<int>(value) : std::nullopt;
}

} // namespace

std::optional<ShareUrl::Authority> ShareUrl::parseAuthority(QStringView text)
{
    Authority authority;
    QStringView portText;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0) {
            return std::nullopt;
        }
        // For "[::1]:443" close is 4, so the host is "::1" and rest is ":443".
        authority.host = text.sliced(1, close - 1).toString();
        const QStringView rest = text.sliced(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':')) {
                return std::nullopt;
            }
            portText = rest.sliced(1);
        }
    } else {
        const qsizetype colon = text.lastIndexOf(u':');
        authority.host = (colon < 0 ? text : text.left(colon)).toString();
        if (colon >= 0) {
            portText = text.sliced(colon + 1);
        }
        // An unbracketed "2001:db8::1" would split into host "2001:db8:" and port "1"; the colon
        // left in the host refuses it.
        if (authority.host.contains(u':')) {
            return std::nullopt;
        }
    }
    for (const QChar c : authority.host) {
        if (!isHostChar(c)) {
            return std::nullopt;
        }
    }
    const auto port = parsePort(portText);
    if (!port) {
        return std::nullopt;
    }
    authority.host = authority.host.toLower();
    authority.port = *port;
    return authority;
}

std::optional<ShareUrl> ShareUrl::parse(QStringView text)
{
    const qsizetype schemeEnd = text.indexOf(u"://");
    if (schemeEnd <= 0) {
        return std::nullopt;
    }
    QStringView rest = text.sliced(schemeEnd + 3);
    ShareUrl url;
    // The fragment goes first because it may itself hold "?", "/" or "@".
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        url.fragment = rest.sliced(hash + 1).toString();
        rest = rest.left(hash);
    }
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        auto query = runtime::parseQuery(rest.sliced(question + 1));
        if (!query) {
            return std::nullopt;
        }
        url.query = std::move(*query);
        rest = rest.left(question);
    }
    const qsizetype slash = rest.indexOf(u'/');
    QStringView authorityText = rest;
    if (slash >= 0) {
        url.path = rest.sliced(slash).toString();
        authorityText = rest.left(slash);
    }
    // The last "@" splits, so "a@b@host" gives the user info "a@b".
    const qsizetype at = authorityText.lastIndexOf(u'@');
    if (at >= 0) {
        url.hasUserInfo = true;
        url.userInfo = authorityText.left(at).toString();
        authorityText = authorityText.sliced(at + 1);
    }
    const auto authority = parseAuthority(authorityText);
    if (!authority) {
        return std::nullopt;
    }
    url.host = authority->host;
    url.port = authority->port;
    return url;
}

} // namespace vantrel::panel
