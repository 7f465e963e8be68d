/*
 * Rewrites, compares and recognises subscription URLs by parsing them into parts and joining the
 * parts again. Text without a host takes a fallback that differs by function: it is handed back
 * trimmed, compared as plain text, or gives no result. Both comparison keys start from the same
 * host and port text and add the path; the full key adds the query as well.
 */
#include "panel/state/SubscribeProfileUtils.h"

#include "panel/records/UriReference.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

namespace vantrel::panel {
namespace {

std::optional<UriReference> parseWithHost(const QString &text)
{
    auto uri = UriReference::parse(text);
    if (!uri || !uri->hasAuthority || uri->host.isEmpty()) {
        return std::nullopt;
    }
    return uri;
}

// The -1 equals no real port, so under an unknown scheme an explicit port stays in the key.
int defaultPort(const QString &scheme)
{
    const QString lower = scheme.toLower();
    if (lower == QLatin1String("http") || lower == QLatin1String("ws")) {
        return 80;
    }
    if (lower == QLatin1String("https") || lower == QLatin1String("wss")) {
        return 443;
    }
    return -1;
}

// Only one slash goes, so "/a//" becomes "/a/", and a path of just "/" is kept.
QString withoutOneTrailingSlash(const QString &path)
{
    if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        return path.left(path.size() - 1);
    }
    return path;
}

// The port is held apart from the host, so a colon here marks an IPv6 address. The brackets keep
// it from running into the port: "::1" with 8080 is written "[::1]:8080".
QString hostText(const QString &host)
{
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

// Port 443 under https and port 80 under http both give the bare host, while 8443 under https is
// kept as ":8443".
QString authorityKey(const UriReference &uri)
{
    QString key = hostText(uri.host.toLower());
    if (uri.port && *uri.port != defaultPort(uri.scheme)) {
        key += QLatin1Char(':') + QString::number(*uri.port);
    }
    return key;
}

// The plus signs are replaced before decoding, so an encoded "%2B" still comes out as a real plus.
// Text that cannot be decoded is used with just the plus signs replaced.
QString decodeQueryPart(const QString &part)
{
    QString spaced = part;
    spaced.replace(QLatin1Char('+'), QLatin1Char(' '));
    return percentDecode(spaced).value_or(spaced);
}

} // namespace

std::optional<QString> SubscribeProfileUtils::ensureMetaFlag(
    const std::optional<QString> &url, bool preferEncrypt)
{
    if (!url) {
        return std::nullopt;
    }
    const QString trimmed = url->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    auto uri = parseWithHost(trimmed);
    if (!uri) {
        return trimmed;
    }
    // One value per name in first-seen order; a repeated name keeps its first place and its last value.
    std::vector<std::pair<QString, QString>> parameters;
    auto put = [&parameters](const QString &name, const QString &value) {
        for (auto &entry : parameters) {
            if (entry.first == name) {
                entry.second = value;
                return;
            }
        }
        parameters.emplace_back(name, value);
    };
    if (uri->query && !uri->query->isEmpty()) {
        for (const QString &pair : uri->query->split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            // Only the first "=" splits, so "t=a=b" is name "t" with value "a=b". A part without
            // "=" gets an empty value and is written back as "name=".
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            const QString name = decodeQueryPart(equals < 0 ? pair : pair.left(equals));
            const QString value = equals < 0 ? QString() : decodeQueryPart(pair.mid(equals + 1));
            put(name, value);
        }
    }
    // Set after the URL's own parameters are read, so an existing flag is overwritten in place:
    // "a=1&flag=x&a=3" becomes "a=3&flag=meta".
    put(QStringLiteral("flag"), QStringLiteral("meta"));
    // Without the preference, an "enc" already on the URL is left as it is.
    if (preferEncrypt) {
        put(QStringLiteral("enc"), QStringLiteral("clx2"));
    }
    QStringList encoded;
    for (const auto &[name, value] : parameters) {
        encoded << encodeUriComponent(name) + QLatin1Char('=') + encodeUriComponent(value);
    }
    QString result = uri->scheme + QStringLiteral("://");
    if (uri->hasUserInfo) {
        result += uri->userInfo + QLatin1Char('@');
    }
    result += hostText(uri->host);
    if (uri->port) {
        result += QLatin1Char(':') + QString::number(*uri->port);
    }
    result += uri->path + QLatin1Char('?') + encoded.join(QLatin1Char('&'));
    if (uri->fragment) {
        result += QLatin1Char('#') + *uri->fragment;
    }
    return result;
}

std::optional<QString> SubscribeProfileUtils::normalizeUrlForCompare(const std::optional<QString> &url)
{
    if (!url) {
        return std::nullopt;
    }
    const QString trimmed = url->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const auto uri = parseWithHost(trimmed);
    if (!uri) {
        return withoutOneTrailingSlash(trimmed);
    }
    QString key = authorityKey(*uri) + withoutOneTrailingSlash(uri->path);
    // The query is compared as written, so "a=1&b=2" and "b=2&a=1" count as different.
    if (uri->query && !uri->query->isEmpty()) {
        key += QLatin1Char('?') + *uri->query;
    }
    return key;
}

std::optional<QString> SubscribeProfileUtils::normalizeUrlEndpoint(const std::optional<QString> &url)
{
    if (!url) {
        return std::nullopt;
    }
    const auto uri = parseWithHost(url->trimmed());
    if (!uri) {
        return std::nullopt;
    }
    return authorityKey(*uri) + withoutOneTrailingSlash(uri->path);
}

bool SubscribeProfileUtils::isSameUrl(const std::optional<QString> &a, const std::optional<QString> &b)
{
    const auto left = normalizeUrlForCompare(a);
    const auto right = normalizeUrlForCompare(b);
    // Two missing or blank URLs are not the same: both sides need a key.
    return left && right && *left == *right;
}

bool SubscribeProfileUtils::isLikelyManagedPanelSubscribeUrl(
    const QString &url, const QStringList &allowedHosts)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    const auto uri = parseWithHost(trimmed);
    if (!uri) {
        return false;
    }
    // The allowed hosts may be bare names or whole URLs. Blank entries are dropped, and a list
    // with nothing left puts no limit on the host.
    QStringList hosts;
    for (const QString &host : allowedHosts) {
        if (auto normalized = normalizeHostForCompare(host)) {
            hosts << *normalized;
        }
    }
    if (!hosts.isEmpty()) {
        // Hosts must match as a whole and ports play no part, so a subdomain of an allowed host is
        // refused.
        const auto own = normalizeHostForCompare(uri->host);
        if (!own || !hosts.contains(*own)) {
            return false;
        }
    }
    // "/s/abc" matches and "/s/abc/d" does not; the path is lower-cased first, so "/S/abc" matches
    // too.
    static const QRegularExpression shortLink(QStringLiteral("^/s/[^/]+$"));
    const QString path = withoutOneTrailingSlash(uri->path).toLower();
    return path.contains(QLatin1String("subscribe")) || shortLink.match(path).hasMatch();
}

std::optional<QString> SubscribeProfileUtils::extractHost(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // A bare host needs a scheme in front, or it would not be parsed as the authority.
    if (!trimmed.contains(QLatin1String("://"))) {
        trimmed.prepend(QStringLiteral("https://"));
    }
    const auto uri = parseWithHost(trimmed);
    if (!uri) {
        return std::nullopt;
    }
    return uri->host.toLower();
}

std::optional<QString> SubscribeProfileUtils::normalizeHostForCompare(const QString &text)
{
    QString lower = text.trimmed().toLower();
    if (lower.isEmpty()) {
        return std::nullopt;
    }
    QString candidate = lower;
    if (!candidate.contains(QLatin1String("://"))) {
        candidate.prepend(QStringLiteral("https://"));
    }
    if (const auto uri = parseWithHost(candidate)) {
        return uri->host.toLower();
    }
    // Unlike extractHost, text that does not parse is still compared, as its lower-cased self.
    return lower;
}

} // namespace vantrel::panel
