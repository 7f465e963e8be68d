/*
 * Turns proxy share links into ordered JSON entries with the keys the proxy core reads. A list
 * goes through parseAll, which hands each link to parse; that checks length and scheme, then picks
 * the parser for the scheme. The scheme parsers share helpers for query values, Base64, the
 * leading keys and the transport options, and leave optional keys out when the link has no value
 * for them. A link that lacks a required part gives no entry, and exceptions end at parse, so one
 * bad link does not stop the rest. parseAll then makes the names distinct.
 */
#include "panel/links/ProxyLinkParser.h"

#include "panel/links/ShareUrl.h"
#include "runtime/Encoding.h"

#include <QHash>
#include <QSet>

namespace vantrel::panel {

namespace {

using Json = nlohmann::ordered_json;

std::string str(const QString &text)
{
    return text.toStdString();
}

// Text that cannot be percent-decoded is kept as written, so a stray percent sign in a name or
// password does not reject the link.
QString safeDecode(const QString &text)
{
    auto decoded = runtime::percentDecode(text);
    return decoded ? *decoded : text;
}

// A missing parameter and a blank one both come back empty, so callers need just one test for "not
// given".
QString qp(const ShareUrl &url, const char *name)
{
    return url.query.value(QString::fromLatin1(name)).trimmed();
}

// One true name is enough, whatever the others say: insecure=0 with allowInsecure=1 gives true.
// Values other than 1, true and yes count as false.
bool queryBool(const ShareUrl &url, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QString value = qp(url, name).toLower();
        if (value == u"1" || value == u"true" || value == u"yes") {
            return true;
        }
    }
    return false;
}

// Blank items vanish: "h2, ,http/1.1" gives two items, and "," gives none, so setCsvIfNotEmpty
// then writes no key.
QStringList splitCsv(const QString &text)
{
    QStringList items;
    for (const QString &item : text.split(u',')) {
        if (!item.trimmed().isEmpty()) {
            items.append(item.trimmed());
        }
    }
    return items;
}

Json toJsonList(const QStringList &items)
{
    auto list = Json::array();
    for (const QString &item : items) {
        list.push_back(str(item));
    }
    return list;
}

void setIfNotEmpty(Json &entry, const char *key, const QString &value)
{
    if (!value.isEmpty()) {
        entry[key] = str(value);
    }
}

void setCsvIfNotEmpty(Json &entry, const char *key, const QString &value)
{
    const QStringList items = splitCsv(value);
    if (!items.isEmpty()) {
        entry[key] = toJsonList(items);
    }
}

// The link's fragment is its display name; a blank one gives way to the fallback.
QString nameFromUri(const ShareUrl &url, const QString &fallback)
{
    const QString name = safeDecode(url.fragment).trimmed();
    return name.isEmpty() ? fallback : name;
}

// The order of the arguments is the precedence, and the result is trimmed either way. It is empty
// when both are blank.
QString firstNonEmpty(const QString &a, const QString &b)
{
    return !a.trimmed().isEmpty() ? a.trimmed() : b.trimmed();
}

// "+443" gives 443, while "4 43", an empty text and a number too large for 64 bits give none. The
// range of a port is not checked here.
std::optional<qint64> tryParseInt(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    // toLongLong takes blanks and a sign; only the sign is a decimal integer's own.
    if (!ok || trimmed.isEmpty() || trimmed.contains(u' ')) {
        return std::nullopt;
    }
    return value;
}

// Base64 as providers write it: maybe percent-encoded, either alphabet, padding optional.
std::optional<QString> tryDecodeBase64ToString(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // Percent-decoding comes first because padding may arrive as "%3D", which is not in the Base64
    // alphabet.
    const auto unescaped = runtime::percentDecode(trimmed);
    if (!unescaped) {
        return std::nullopt;
    }
    const auto bytes = runtime::decodeBase64Loose(*unescaped);
    if (!bytes) {
        return std::nullopt;
    }
    // fromUtf8 replaces invalid bytes instead of failing, so a result does not prove the input was
    // encoded text. Callers still check its shape, such as a leading brace or a colon.
    return QString::fromUtf8(*bytes).trimmed();
}

QString endpointName(const QString &prefix, const QString &host, qint64 port)
{
    return prefix + host + u':' + QString::number(port);
}

// The transport keys as the core reads them: each network has its own options key and shape.
void applyTransportOptions(
    Json &entry, const QString &host, const QString &network, const QString &path, const QString &serviceName)
{
    // An HTTP upgrade is the core's websocket transport with the upgrade flag.
    const bool httpUpgrade = network == u"httpupgrade";
    // Plain tcp is left implicit: neither an empty network nor "tcp" writes a key.
    if (!network.isEmpty() && network != u"tcp") {
        entry["network"] = httpUpgrade ? "ws" : str(network);
    }
    if (network == u"ws" || httpUpgrade) {
        // A websocket entry always carries a path, "/" when the link has none, while the Host
        // header appears only when a host was given.
        Json opts = {{"path", str(path.isEmpty() ? QStringLiteral("/") : path)}};
        if (!host.isEmpty()) {
            opts["headers"] = {{"Host", str(host)}};
        }
        if (httpUpgrade) {
            opts["v2ray-http-upgrade"] = true;
        }
        entry["ws-opts"] = std::move(opts);
    } else if (network == u"grpc") {
        // The service name may have come in the path field, so the path stands in when no name is
        // given.
        const QString service = firstNonEmpty(serviceName, path);
        if (!service.isEmpty()) {
            entry["grpc-opts"] = {{"grpc-service-name", str(service)}};
        }
    } else if (network == u"h2") {
        // Here the host is a list and the path a single string. The http network below wants the
        // path as a list and the host as a list under headers.
        auto opts = Json::object();
        if (!host.trimmed().isEmpty()) {
            opts["host"] = Json::array({str(host.trimmed())});
        }
        if (!path.trimmed().isEmpty()) {
            opts["path"] = str(path.trimmed());
        }
        if (!opts.empty()) {
            entry["h2-opts"] = std::move(opts);
        }
    } else if (network == u"http") {
        auto opts = Json::object();
        if (!path.trimmed().isEmpty()) {
            opts["path"] = Json::array({str(path.trimmed())});
        }
        if (!host.trimmed().isEmpty()) {
            opts["headers"] = {{"Host", Json::array({str(host.trimmed())})}};
        }
        if (!opts.empty()) {
            entry["http-opts"] = std::move(opts);
        }
    }
}

// A tcp link whose header type is http is the core's http network.
QString vmessNetwork(const QString &network, const QString &headerType)
{
    // An empty network with header type "HTTP" becomes "http", but "ws" with the same header type
    // stays "ws". An empty network is otherwise returned empty for the caller to deal with.
    return (network.isEmpty() || network == u"tcp") && headerType.toLower() == u"http"
        ? QStringLiteral("http")
        : network;
}

// The fields of the JSON form of vmess are read as text, whatever JSON kind they came as.
QString fieldText(const Json &object, const char *key, bool trim = true)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    // A port written as the number 443 is dumped to "443", the same text as the string form gives.
    // A missing or null field reads as empty.
    const QString text = QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
    return trim ? text.trimmed() : text;
}

bool hasEndpoint(const ShareUrl &url)
{
    return !url.host.isEmpty() && url.port > 0;
}

// The JSON type keeps insertion order, so these four keys lead every entry and later ones follow
// in the order they are set.
Json baseEntry(const QString &name, const char *type, const QString &server, qint64 port)
{
    return {{"name", str(name)}, {"type", type}, {"server", str(server)}, {"port", port}};
}

// The first keys of an entry read as a URL: its name defaults to the prefix, host and port.
Json urlEntry(const ShareUrl &url, const QString &namePrefix, const char *type)
{
    return baseEntry(
        nameFromUri(url, endpointName(namePrefix, url.host, url.port)), type, url.host, url.port);
}

// The key is written only as true; without a flag it is absent.
void setSkipCertVerify(Json &entry, const ShareUrl &url, std::initializer_list<const char *> flags)
{
    if (queryBool(url, flags)) {
        entry["skip-cert-verify"] = true;
    }
}

// Shared by vless, trojan and the URL form of vmess. The user part is the secret, stored as the
// password for trojan and as the uuid for the others, and the TLS name goes under "sni" or
// "servername" by the same split. Callers add what is special to their scheme afterwards.
std::optional<Json> parseUriStyleProxy(const ShareUrl &url, const char *type)
{
    const QString user = safeDecode(url.userInfo);
    if (!hasEndpoint(url) || user.isEmpty()) {
        return std::nullopt;
    }
    const bool isTrojan = qstrcmp(type, "trojan") == 0;
    const bool isVmess = qstrcmp(type, "vmess") == 0;
    Json entry = urlEntry(url, QLatin1String(type) + u'-', type);
    entry["udp"] = true;
    entry[isTrojan ? "password" : "uuid"] = str(user);
    if (isVmess) {
        const QString encryption = qp(url, "encryption");
        entry["cipher"] = str(encryption.isEmpty() ? QStringLiteral("auto") : encryption);
        // A missing or unreadable alterId becomes 0 and does not reject the link.
        entry["alterId"] = tryParseInt(qp(url, "alterId")).value_or(0);
    }
    const QString security = qp(url, "security").toLower();
    // Any value except "none" turns TLS on, so "reality" does as well as "tls".
    if (!security.isEmpty() && security != u"none") {
        entry["tls"] = true;
    }
    setIfNotEmpty(entry, isTrojan ? "sni" : "servername", firstNonEmpty(qp(url, "sni"), qp(url, "peer")));
    setSkipCertVerify(entry, url, {"allowInsecure", "insecure"});
    setCsvIfNotEmpty(entry, "alpn", qp(url, "alpn"));
    setIfNotEmpty(entry, "client-fingerprint", qp(url, "fp"));
    const QString path = qp(url, "path");
    QString network = qp(url, "type").toLower();
    if (isVmess) {
        network = vmessNetwork(network, qp(url, "headerType"));
    }
    // A path in the query wins over the path of the URL itself.
    applyTransportOptions(entry, qp(url, "host"), network, path.isEmpty() ? safeDecode(url.path) : path,
        qp(url, "serviceName"));
    return entry;
}

// Reads the Base64 JSON form and falls back to the URL form when the body does not decode to
// something starting with a brace. The URL may be null, since a Base64 body need not parse as one;
// the fallback then gives no entry.
std::optional<Json> parseVmess(const QString &link, const ShareUrl *url)
{
    QString body = link.mid(8);
    // Without a "#", indexOf gives -1, and left(-1) returns the whole text, so no separate test is
    // needed. parseSs and parseSsr rely on the same behaviour.
    body = body.left(body.indexOf(u'#')).trimmed();
    const auto decoded = tryDecodeBase64ToString(body);
    if (!decoded || !decoded->startsWith(u'{')) {
        return url ? parseUriStyleProxy(*url, "vmess") : std::nullopt;
    }
    // Parsing with exceptions off gives a discarded value for broken JSON, which is not an object
    // and so is refused by the next test.
    const Json object = Json::parse(decoded->toStdString(), nullptr, false);
    if (!object.is_object()) {
        return std::nullopt;
    }
    const QString server = fieldText(object, "add");
    const auto port = tryParseInt(fieldText(object, "port"));
    const QString id = fieldText(object, "id");
    // Address, port and id are required; the other fields have defaults or are left out.
    if (server.isEmpty() || !port || id.isEmpty()) {
        return std::nullopt;
    }
    const QString ps = fieldText(object, "ps");
    Json entry = baseEntry(
        ps.isEmpty() ? endpointName(QStringLiteral("vmess-"), server, *port) : ps, "vmess", server, *port);
    entry["uuid"] = str(id);
    entry["alterId"] = tryParseInt(fieldText(object, "aid")).value_or(0);
    const QString cipher = fieldText(object, "scy");
    entry["cipher"] = str(cipher.isEmpty() ? QStringLiteral("auto") : cipher);
    entry["udp"] = true;
    QString network = vmessNetwork(fieldText(object, "net").toLower(), fieldText(object, "type"));
    if (network.isEmpty()) {
        network = QStringLiteral("tcp");
    }
    if (network != u"tcp") {
        // applyTransportOptions sets the same value again later. Setting it here fixes the key's
        // place ahead of "tls" in the ordered entry.
        entry["network"] = network == u"httpupgrade" ? "ws" : str(network);
    }
    const QString tls = fieldText(object, "tls").toLower();
    if (!tls.isEmpty() && tls != u"none") {
        entry["tls"] = true;
    }
    setIfNotEmpty(entry, "servername", fieldText(object, "sni"));
    setCsvIfNotEmpty(entry, "alpn", fieldText(object, "alpn"));
    setIfNotEmpty(entry, "client-fingerprint", fieldText(object, "fp"));
    // This form has one path field for both uses, so it is passed as the path, untrimmed, and
    // again as the gRPC service name.
    applyTransportOptions(entry, fieldText(object, "host"), network, fieldText(object, "path", false),
        fieldText(object, "path"));
    return entry;
}

std::optional<Json> parseVless(const ShareUrl &url)
{
    auto entry = parseUriStyleProxy(url, "vless");
    if (!entry) {
        return std::nullopt;
    }
    setIfNotEmpty(*entry, "flow", qp(url, "flow"));
    setIfNotEmpty(*entry, "encryption", qp(url, "encryption"));
    if (qp(url, "security").toLower() == u"reality") {
        (*entry)["tls"] = true;
        // TLS is needed for reality whatever else the link holds, but the options object is added
        // only if at least one of its three values is present.
        auto reality = Json::object();
        setIfNotEmpty(reality, "public-key", qp(url, "pbk"));
        setIfNotEmpty(reality, "short-id", qp(url, "sid"));
        setIfNotEmpty(reality, "spider-x", qp(url, "spx"));
        if (!reality.empty()) {
            (*entry)["reality-opts"] = std::move(reality);
        }
    }
    return entry;
}

std::optional<Json> parseTrojan(const ShareUrl &url)
{
    auto entry = parseUriStyleProxy(url, "trojan");
    // Overrides the shared rule, under which a missing security parameter leaves TLS unset. For
    // trojan it means true, and only "none" writes an explicit false.
    if (entry) {
        (*entry)["tls"] = qp(url, "security").toLower() != u"none";
    }
    return entry;
}

// The two sides of a "first:second" text. parseTuic uses it too, with the uuid in the cipher
// field.
struct Credentials {
    QString cipher;
    QString password;
};

std::optional<Credentials> splitCredentials(const QString &text)
{
    // Splitting at the first colon lets the password hold more of them: "aes-128-gcm:a:b" gives
    // the password "a:b". A text with no colon, or with nothing before it, gives none; an empty
    // password is left for callers to refuse.
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0) {
        return std::nullopt;
    }
    return Credentials {text.left(colon), text.mid(colon + 1)};
}

// Handles two layouts: a readable host with plain or Base64 credentials before it, and a body that
// is Base64 as a whole. Both end in the same credentials, host and port, which are checked
// together before the entry is built.
std::optional<Json> parseSs(const QString &link, const ShareUrl &url)
{
    QString host;
    qint64 port = 0;
    std::optional<Credentials> credentials;
    if (hasEndpoint(url)) {
        QString user = safeDecode(url.userInfo);
        // A colon marks plain credentials, so Base64 is tried only without one. If that fails too,
        // the text still has no colon and splitCredentials rejects it.
        if (!user.contains(u':')) {
            if (auto decoded = tryDecodeBase64ToString(user)) {
                user = *decoded;
            }
        }
        credentials = splitCredentials(user);
        host = url.host;
        port = url.port;
    } else {
        QString body = link.mid(5);
        body = body.left(body.indexOf(u'#'));
        body = body.left(body.indexOf(u'?'));
        const QString decoded = tryDecodeBase64ToString(body).value_or(body);
        // The last "@" separates the host, so a password may contain one: in
        // "aes-256-gcm:p@ss@host:8388" the password is "p@ss".
        const qsizetype at = decoded.lastIndexOf(u'@');
        if (at <= 0) {
            return std::nullopt;
        }
        credentials = splitCredentials(decoded.left(at));
        const auto authority = ShareUrl::parseAuthority(decoded.mid(at + 1));
        if (!authority || authority->host.isEmpty() || authority->port <= 0) {
            return std::nullopt;
        }
        host = authority->host;
        port = authority->port;
    }
    if (!credentials || host.isEmpty() || credentials->cipher.isEmpty() || credentials->password.isEmpty()) {
        return std::nullopt;
    }
    Json entry
        = baseEntry(nameFromUri(url, endpointName(QStringLiteral("ss-"), host, port)), "ss", host, port);
    entry["cipher"] = str(credentials->cipher);
    entry["password"] = str(credentials->password);
    entry["udp"] = true;
    QStringList parts;
    // The first part names the plugin and the rest are its options.
    // "obfs-local;obfs=http;obfs-host=example.com" becomes plugin "obfs" with mode "http" and host
    // "example.com".
    for (const QString &part : qp(url, "plugin").split(u';')) {
        if (!part.trimmed().isEmpty()) {
            parts.append(part.trimmed());
        }
    }
    if (!parts.isEmpty()) {
        // The core knows the simple-obfs plugin as "obfs", with its options under other names.
        const QString plugin = parts.first();
        const bool simpleObfs = plugin == u"obfs-local" || plugin == u"simple-obfs";
        const bool v2ray = plugin == u"v2ray-plugin";
        entry["plugin"] = simpleObfs ? "obfs" : str(plugin);
        auto opts = Json::object();
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const qsizetype eq = parts[i].indexOf(u'=');
            if (eq > 0) {
                QString key = parts[i].left(eq);
                if (simpleObfs && key == u"obfs") {
                    key = QStringLiteral("mode");
                } else if (simpleObfs && key == u"obfs-host") {
                    key = QStringLiteral("host");
                }
                // Only the first "=" splits, so a value may contain others. Parts without one are
                // ignored, apart from a bare "tls" for v2ray-plugin.
                opts[str(key)] = str(parts[i].mid(eq + 1));
            } else if (v2ray && parts[i] == u"tls") {
                opts["tls"] = true;
            }
        }
        if (!opts.empty()) {
            entry["plugin-opts"] = std::move(opts);
        }
    }
    return entry;
}

// The decoded body is a colon-separated main part, optionally followed by "/?" and a query. The
// password and the query values used here are Base64 once more inside it.
std::optional<Json> parseSsr(const QString &link)
{
    QString body = link.mid(6);
    body = body.left(body.indexOf(u'#')).trimmed();
    const auto decoded = tryDecodeBase64ToString(body);
    if (!decoded || decoded->isEmpty()) {
        return std::nullopt;
    }
    const qsizetype split = decoded->indexOf(u"/?");
    const QString main = split < 0 ? *decoded : decoded->left(split);
    const QStringList pieces = main.split(u':');
    // Fields are counted from the end because the server may itself contain colons. With 8 pieces
    // the port is at index 3, and pieces 0 to 2 are joined again as the server.
    const qsizetype n = pieces.size();
    if (n < 6) {
        return std::nullopt;
    }
    // A password that does not decode becomes empty, which the check below refuses.
    const QString password = tryDecodeBase64ToString(pieces[n - 1]).value_or(QString());
    const QString obfs = pieces[n - 2].trimmed();
    const QString method = pieces[n - 3].trimmed();
    const QString protocol = pieces[n - 4].trimmed();
    const auto port = tryParseInt(pieces[n - 5]);
    const QString server = pieces.mid(0, n - 5).join(u':').trimmed();
    if (!port || server.isEmpty() || obfs.isEmpty() || method.isEmpty() || protocol.isEmpty()
        || password.isEmpty()) {
        return std::nullopt;
    }
    QHash<QString, QString> params;
    if (split >= 0) {
        // The match is two characters long, so the slice starts within the text or at its end. A
        // query that cannot be parsed rejects the whole link.
        auto query = runtime::parseQuery(QStringView(*decoded).sliced(split + 2));
        if (!query) {
            return std::nullopt;
        }
        params = std::move(*query);
    }
    const auto param = [&](const char *key) {
        return tryDecodeBase64ToString(params.value(QString::fromLatin1(key))).value_or(QString());
    };
    const QString remarks = param("remarks");
    Json entry = baseEntry(remarks.isEmpty() ? endpointName(QStringLiteral("ssr-"), server, *port) : remarks,
        "ssr", server, *port);
    entry["cipher"] = str(method);
    entry["password"] = str(password);
    entry["protocol"] = str(protocol);
    entry["obfs"] = str(obfs);
    entry["udp"] = true;
    setIfNotEmpty(entry, "obfs-param", param("obfsparam"));
    setIfNotEmpty(entry, "protocol-param", param("protoparam"));
    return entry;
}

// The user part when the link has one, else the named query parameter.
QString userOrParameter(const ShareUrl &url, const char *parameter)
{
    const QString user = url.hasUserInfo ? safeDecode(url.userInfo) : QString();
    return user.isEmpty() ? qp(url, parameter) : user;
}

std::optional<Json> parseHysteria(const ShareUrl &url)
{
    const QString auth = userOrParameter(url, "auth");
    if (!hasEndpoint(url) || auth.isEmpty()) {
        return std::nullopt;
    }
    Json entry = urlEntry(url, QStringLiteral("hy-"), "hysteria");
    entry["auth-str"] = str(auth);
    entry["udp"] = true;
    // Here "peer" wins over "sni"; parseHysteria2 and parseUriStyleProxy prefer "sni".
    setIfNotEmpty(entry, "sni", firstNonEmpty(qp(url, "peer"), qp(url, "sni")));
    setSkipCertVerify(entry, url, {"insecure", "allowInsecure"});
    setCsvIfNotEmpty(entry, "alpn", qp(url, "alpn"));
    // The core knows three protocols and one obfuscation, whose key is all it takes as "obfs".
    const QString protocol = qp(url, "protocol").toLower();
    // Another protocol value is dropped without rejecting the link.
    if (protocol == u"udp" || protocol == u"wechat-video" || protocol == u"faketcp") {
        entry["protocol"] = str(protocol);
    }
    if (qp(url, "obfs").toLower() == u"xplus") {
        setIfNotEmpty(entry, "obfs", qp(url, "obfsParam"));
    }
    // Links give the rates in Mbps under these names; the core reads a bare number as Mbps.
    setIfNotEmpty(entry, "up", firstNonEmpty(qp(url, "up"), qp(url, "upmbps")));
    setIfNotEmpty(entry, "down", firstNonEmpty(qp(url, "down"), qp(url, "downmbps")));
    return entry;
}

std::optional<Json> parseHysteria2(const ShareUrl &url)
{
    const QString password = userOrParameter(url, "password");
    if (!hasEndpoint(url) || password.isEmpty()) {
        return std::nullopt;
    }
    Json entry = urlEntry(url, QStringLiteral("hy2-"), "hysteria2");
    entry["password"] = str(password);
    entry["udp"] = true;
    setIfNotEmpty(entry, "sni", firstNonEmpty(qp(url, "sni"), qp(url, "peer")));
    setSkipCertVerify(entry, url, {"insecure", "allowInsecure"});
    setIfNotEmpty(entry, "obfs", qp(url, "obfs"));
    setIfNotEmpty(entry, "obfs-password", qp(url, "obfs-password"));
    setCsvIfNotEmpty(entry, "alpn", qp(url, "alpn"));
    setIfNotEmpty(entry, "up", qp(url, "up"));
    setIfNotEmpty(entry, "down", qp(url, "down"));
    return entry;
}

std::optional<Json> parseTuic(const ShareUrl &url)
{
    // The user part is decoded before it is split, so an encoded colon between uuid and password
    // works too. Both halves must be present.
    const auto credentials = splitCredentials(safeDecode(url.userInfo));
    if (!hasEndpoint(url) || !credentials || credentials->password.isEmpty()) {
        return std::nullopt;
    }
    Json entry = urlEntry(url, QStringLiteral("tuic-"), "tuic");
    entry["uuid"] = str(credentials->cipher);
    entry["password"] = str(credentials->password);
    entry["udp"] = true;
    setIfNotEmpty(entry, "sni", qp(url, "sni"));
    setCsvIfNotEmpty(entry, "alpn", qp(url, "alpn"));
    setIfNotEmpty(entry, "congestion-controller", qp(url, "congestion_control"));
    setIfNotEmpty(entry, "udp-relay-mode", qp(url, "udp_relay_mode"));
    if (queryBool(url, {"disable_sni"})) {
        entry["disable-sni"] = true;
    }
    setSkipCertVerify(entry, url, {"insecure", "allowInsecure"});
    return entry;
}

// Picks a parser by scheme. The size limit is applied to the raw text before any copy or decoding,
// so surrounding blanks count towards it.
std::optional<Json> parseChecked(const QString &raw)
{
    if (raw.size() > ProxyLinkParser::kMaxLinkLength) {
        return std::nullopt;
    }
    const QString link = raw.trimmed();
    if (link.isEmpty()) {
        return std::nullopt;
    }
    const QString head = link.left(12).toLower();
    const auto url = ShareUrl::parse(link);
    if (head.startsWith(u"vmess://")) {
        return parseVmess(link, url ? &*url : nullptr);
    }
    if (head.startsWith(u"ssr://")) {
        return parseSsr(link);
    }
    // vmess and ssr are handled above because their bodies may not parse as a URL; the schemes
    // below need one.
    if (!url) {
        return std::nullopt;
    }
    if (head.startsWith(u"vless://")) {
        return parseVless(*url);
    }
    if (head.startsWith(u"ss://")) {
        return parseSs(link, *url);
    }
    if (head.startsWith(u"trojan://")) {
        return parseTrojan(*url);
    }
    if (head.startsWith(u"hysteria2://") || head.startsWith(u"hy2://")) {
        return parseHysteria2(*url);
    }
    if (head.startsWith(u"hysteria://")) {
        return parseHysteria(*url);
    }
    if (head.startsWith(u"tuic://")) {
        return parseTuic(*url);
    }
    return std::nullopt;
}

} // namespace

// The one place where exceptions from the parsers are caught, so callers see an empty result for
// every kind of failure.
std::optional<Json> ProxyLinkParser::parse(const QString &link)
{
    try {
        return parseChecked(link);
    } catch (...) {
        return std::nullopt;
    }
}

// Keeps the order of the links and skips those that give no entry, so the result can be shorter
// than the input. Links past kMaxLinks are not looked at.
std::vector<Json> ProxyLinkParser::parseAll(const QStringList &links)
{
    std::vector<Json> entries;
    QSet<QString> taken;
    // Next suffix worth trying per base name, so many equal names stay linear.
    QHash<QString, int> nextSuffix;
    const qsizetype count = std::min(links.size(), kMaxLinks);
    for (qsizetype i = 0; i < count; ++i) {
        auto entry = parse(links[i]);
        if (!entry) {
            continue;
        }
        try {
            const auto name = entry->find("name");
            QString base = name != entry->end() && name->is_string()
                ? QString::fromStdString(name->get<std::string>()).trimmed()
                : QString();
            if (base.isEmpty()) {
                // The number is the link's position in the input, counting skipped ones: an
                // unnamed third link is "fallback-3".
                base = QStringLiteral("fallback-") + QString::number(i + 1);
            }
            QString chosen = base;
            if (taken.contains(chosen)) {
                // Repeats are numbered from 2, so three links named "A" become "A", "A-2" and
                // "A-3". The loop is still needed because a link can bring such a name itself:
                // "A-2", "A", "A" ends with "A-3", and the next suffix kept for "A" is 4.
                int suffix = nextSuffix.value(base, 2);
                while (taken.contains(base + u'-' + QString::number(suffix))) {
                    ++suffix;
                }
                chosen = base + u'-' + QString::number(suffix);
                nextSuffix.insert(base, suffix + 1);
            }
            // The final name is recorded, not the base, so generated names also block later links
            // that carry them.
            taken.insert(chosen);
            (*entry)["name"] = str(chosen);
            entries.push_back(std::move(*entry));
        } catch (...) {
            // A name that cannot be written skips the entry like any unreadable link.
        }
    }
    return entries;
}

} // namespace vantrel::panel
