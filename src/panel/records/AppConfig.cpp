/*
 * Reads and writes the published app configuration and cleans the links and hosts in it. The
 * records go through the field tables, which call back into the readers defined here for list
 * members, strict integers and the chat type. List readers drop what they cannot use, while the
 * strict integer readers reject a wrong JSON kind. The chat link is stored untouched and cleaned
 * on each use, by adding a missing https scheme and checking the shape of chatwoot links.
 */
#include "panel/records/AppConfig.h"

#include "panel/records/PanelValues.h"
#include "panel/records/UriReference.h"

#include <QSet>

namespace vantrel::panel {

namespace {

// Share links are short; a longer text is not a link but a pasted document.
constexpr qsizetype kMaxFallbackLinkLength = 2048;
// The fallback route tries each link in turn; more would only delay it.
constexpr qsizetype kMaxFallbackLinks = 30;

bool isOneOf(const QString &value, std::initializer_list<const char *> options)
{
    for (const char *option : options) {
        if (value == QLatin1String(option)) {
            return true;
        }
    }
    return false;
}

// The text form of an https URI: lower-case host, default port dropped.
QString httpsText(const UriReference &uri)
{
    QString out = QStringLiteral("https://");
    if (uri.hasUserInfo) {
        out += uri.userInfo + u'@';
    }
    const QString host = uri.host.toLower();
    // A colon inside the host means an IPv6 literal, which needs its brackets so that a port can
    // follow.
    out += host.contains(u':') ? u'[' + host + u']' : host;
    if (uri.port && *uri.port != 443) {
        out += u':' + QString::number(*uri.port);
    }
    out += uri.path;
    if (uri.query) {
        out += u'?' + *uri.query;
    }
    if (uri.fragment) {
        out += u'#' + *uri.fragment;
    }
    return out;
}

} // namespace

ChatType chatTypeFromString(const std::optional<QString> &text)
{
    if (!text) {
        return ChatType::none;
    }
    const QString kind = text->trimmed().toLower();
    if (kind == QLatin1String("crisp")) {
        return ChatType::crisp;
    }
    if (kind == QLatin1String("tawkto")) {
        return ChatType::tawkto;
    }
    if (kind == QLatin1String("chatwoot")) {
        return ChatType::chatwoot;
    }
    return ChatType::none;
}

PanelType panelTypeFromName(const QString &name)
{
    return name == QLatin1String("xboard") ? PanelType::xboard : PanelType::v2board;
}

CarouselItem CarouselItem::fromJson(const Json &json)
{
    return model::readRecord<CarouselItem>(json);
}

Json CarouselItem::toJson() const
{
    return model::writeRecord(*this);
}

AppConfig AppConfig::fromJson(const Json &json)
{
    // The first name of each pair is the key the field table reads; the second is its other
    // spelling.
    return model::readRecord<AppConfig>(values::withAlternateKeys(json,
        {{"chatType", "chat_type"}, {"chatLink", "chat_link"}, {"dns_txt_domains", "dnsTxtDomains"},
            {"fallback_proxies", "fallbackProxies"}, {"logo", "logo_url"}}));
}

Json AppConfig::toJson() const
{
    return model::writeRecord(*this);
}

std::optional<QString> AppConfig::primaryHost() const
{
    if (hosts.isEmpty()) {
        return std::nullopt;
    }
    return hosts.front();
}

QString AppConfig::normalizedChatLink() const
{
    return normalizeChatLink(chatType, chatLink);
}

// A chosen chat type is not enough: a chatwoot link without its token is cleaned to an empty text,
// and support then counts as absent.
bool AppConfig::hasOnlineSupport() const
{
    return chatType != ChatType::none && !normalizedChatLink().isEmpty();
}

QString AppConfig::normalizeChatLink(ChatType type, const QString &link)
{
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    // Nothing comes back for a link that has its own scheme or cannot be completed; both go on as
    // trimmed.
    const QString candidate = appconfig::tryAddHttpsScheme(trimmed).value_or(trimmed);
    // Only chatwoot links have their shape checked; with another type the candidate is returned as
    // it is.
    if (type == ChatType::chatwoot && !appconfig::isValidChatwootLink(candidate)) {
        return {};
    }
    return candidate;
}

namespace ApiHostUtils {

bool isValidApiHost(const QString &text)
{
    const auto uri = UriReference::parse(text);
    return uri && isOneOf(uri->schemeLower(), {"http", "https"}) && !uri->host.trimmed().isEmpty();
}

QStringList normalizeAndDedupeApiHosts(const QStringList &hosts)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &host : hosts) {
        const QString trimmed = host.trimmed();
        if (trimmed.isEmpty() || !isValidApiHost(trimmed) || seen.contains(trimmed)) {
            continue;
        }
        seen.insert(trimmed);
        out.push_back(trimmed);
    }
    return out;
}

} // namespace ApiHostUtils

namespace appconfig {

// A single string counts as a list of one. Blank items and elements that are not strings are
// skipped, and another JSON kind gives an empty list instead of an error.
QStringList parseStringList(const Json &value)
{
    QStringList out;
    if (value.is_string()) {
        const QString item = values::text(value).trimmed();
        if (!item.isEmpty()) {
            out.push_back(item);
        }
    } else if (value.is_array()) {
        for (const Json &element : value) {
            if (!element.is_string()) {
                continue;
            }
            const QString item = values::text(element).trimmed();
            if (!item.isEmpty()) {
                out.push_back(item);
            }
        }
    }
    return out;
}

QStringList parseFallbackProxies(const Json &value)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &link : parseStringList(value)) {
        // Only accepted links count towards the limit, so rejected or repeated ones take no place
        // from later links.
        if (out.size() >= kMaxFallbackLinks) {
            break;
        }
        if (link.size() > kMaxFallbackLinkLength || !isSupportedFallbackProxyLink(link)
            || seen.contains(link)) {
            continue;
        }
        seen.insert(link);
        out.push_back(link);
    }
    return out;
}

bool isSupportedFallbackProxyLink(const QString &link)
{
    const auto uri = UriReference::parse(link);
    if (!uri || uri->scheme.isEmpty()) {
        return false;
    }
    if (!isOneOf(uri->schemeLower(),
            {"vless", "vmess", "ss", "ssr", "trojan", "hysteria", "hysteria2", "hy2", "tuic"})) {
        return false;
    }
    // A path is enough: "vmess:abc" has no host, but its payload is in the path.
    return !uri->host.trimmed().isEmpty() || !uri->path.trimmed().isEmpty();
}

std::optional<QString> tryAddHttpsScheme(const QString &text)
{
    const QString lower = text.toLower();
    // Without a dot or a local host at the start, a plain word such as "support" would be turned
    // into a host name.
    if (!text.contains(u'.') && !lower.startsWith(QLatin1String("localhost"))
        && !lower.startsWith(QLatin1String("127.0.0.1"))) {
        return std::nullopt;
    }
    const auto bare = UriReference::parse(text);
    // Without "//" a text like "chat.example.com/a" is parsed as a path, so an empty host is no
    // reason to refuse here.
    if (!bare || !bare->scheme.isEmpty() || (bare->host.isEmpty() && bare->path.isEmpty())) {
        return std::nullopt;
    }
    // Only with the scheme in front does the parser see the host, hence the second parse and the
    // host check after it.
    const auto withScheme = UriReference::parse(QString(QStringLiteral("https://") + text));
    if (!withScheme || withScheme->host.isEmpty()) {
        return std::nullopt;
    }
    return httpsText(*withScheme);
}

bool isValidChatwootLink(const QString &text)
{
    const auto uri = UriReference::parse(text);
    if (!uri || uri->schemeLower() != QLatin1String("https") || uri->host.trimmed().isEmpty()) {
        return false;
    }
    bool hasWidget = false;
    for (const QString &segment : uri->pathSegments()) {
        // The whole segment must match, at any depth and in any case: "/app/Widget" counts,
        // "/widgets" does not.
        hasWidget = hasWidget || segment.compare(QLatin1String("widget"), Qt::CaseInsensitive) == 0;
    }
    const auto token = uri->queryParameter(u"website_token");
    return hasWidget && token && !token->trimmed().isEmpty();
}

} // namespace appconfig

} // namespace vantrel::panel

namespace vantrel::model::appconfigconv {

// Only 1 is true; 0 and 2 are both false. A JSON true is not an integer and is refused by
// strictInteger.
bool strictFlag(const Json &value)
{
    return strictInteger(value) == 1;
}

qint64 strictInteger(const Json &value)
{
    // Floats are refused even when whole, such as 1.0.
    if (!value.is_number_integer() && !value.is_number_unsigned()) {
        detail::failKind(value, "an integer");
    }
    return Codec<qint64>::read(value);
}

// An unknown text becomes none, so a new kind of chat does not make the document unusable.
ChatType chatType(const Json &value)
{
    return panel::chatTypeFromString(Codec<QString>::read(value));
}

} // namespace vantrel::model::appconfigconv
