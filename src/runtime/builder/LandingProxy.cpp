/*
 * Keeps the user's landing proxies in a JSON file and rewrites a configuration so that connections
 * go out through one of them. The service caches the store in memory with clear credentials; they
 * are protected only in the JSON that goes to disk. An edit loads the store, changes a copy, saves
 * it and returns the cached result, with normalizeStore as the gate on both loading and saving.
 * The injection does not use the service: it takes a configuration and one item as JSON, then adds
 * proxies that dial through the existing proxies and groups and points rules at them.
 */
#include "LandingProxy.h"

#include "FileWrite.h"
#include "JsonText.h"
#include "RuleLine.h"
#include "protect/DataProtector.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace vantrel::runtime {
namespace {

// A missing key, a null value and a map that is no object all give empty text. A number gives its
// digits, so a name written as 123 is still usable.
QString textAt(const Json &map, const char *key)
{
    if (!map.is_object()) {
        return {};
    }
    const auto it = map.find(key);
    return it == map.end() ? QString() : textOf(*it);
}

Json jsonText(const QString &text)
{
    return text.toStdString();
}

// The comparison is exact, so the scheme has to be trimmed and in lower case already, as
// cleanedItem leaves it.
bool isAllowedScheme(const QString &scheme)
{
    return scheme == QLatin1String("socks5") || scheme == QLatin1String("http")
        || scheme == QLatin1String("https");
}

// Proxy types that the injection puts behind the landing proxy, in lower case. A proxy of another
// type stays in the list under its own name.
const std::set<QString> &wrappedKinds()
{
    static const std::set<QString> kinds {QStringLiteral("ss"), QStringLiteral("ssr"),
        QStringLiteral("vmess"), QStringLiteral("vless"), QStringLiteral("trojan"),
        QStringLiteral("hysteria"), QStringLiteral("hysteria2"), QStringLiteral("tuic"),
        QStringLiteral("socks5"), QStringLiteral("http"), QStringLiteral("snell"), QStringLiteral("ssh"),
        QStringLiteral("mieru"), QStringLiteral("anytls"), QStringLiteral("wireguard")};
    return kinds;
}

// The password is left alone on purpose, since spaces at its ends may belong to it.
LandingProxyItem cleanedItem(LandingProxyItem item)
{
    item.id = item.id.trimmed();
    item.name = item.name.trimmed();
    item.host = item.host.trimmed();
    item.scheme = item.scheme.trimmed().toLower();
    item.username = item.username.trimmed();
    return item;
}

// Applies `f` to the non-empty credentials of every item object of a store's JSON form.
template <typename F> void forEachCredential(Json &storeJson, F f)
{
    // Works on the JSON form, before fromJson when loading and after toJson when saving, so the
    // item objects hold clear text.
    auto items = storeJson.find("items");
    if (items == storeJson.end() || !items->is_array()) {
        return;
    }
    for (Json &item : *items) {
        if (!item.is_object()) {
            continue;
        }
        for (const char *key : {"username", "password"}) {
            const auto it = item.find(key);
            // Empty credentials are skipped, so "no password" is stored as an empty string and not
            // as a protected value.
            if (it != item.end() && it->is_string() && !it->get_ref<const std::string &>().empty()) {
                *it = f(QString::fromStdString(it->get<std::string>())).toStdString();
            }
        }
    }
}

} // namespace

QString LandingProxyItem::displayName() const
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? host + u':' + QString::number(port) : trimmed;
}

Json LandingProxyItem::toProxyMap(const QString &entryName, const std::optional<QString> &dialer) const
{
    Json map = Json::object();
    map["name"] = jsonText(entryName);
    // An https item is also of type "http"; only the tls flag set below tells the two apart.
    map["type"] = scheme == QLatin1String("socks5") ? "socks5" : "http";
    map["server"] = jsonText(host);
    map["port"] = port;
    if (const QString user = username.trimmed(); !user.isEmpty()) {
        map["username"] = jsonText(user);
    }
    // A password may begin or end with spaces on purpose; it goes to the core as the user
    // typed it.
    if (!password.isEmpty()) {
        map["password"] = jsonText(password);
    }
    if (scheme == QLatin1String("https")) {
        map["tls"] = true;
    }
    if (scheme == QLatin1String("socks5")) {
        map["udp"] = true;
    }
    // The dialer names the proxy or group through which the core connects to this server. Without
    // one, the entry has no such hop.
    if (dialer && !dialer->isEmpty()) {
        map["dialer-proxy"] = jsonText(*dialer);
    }
    return map;
}

Json LandingProxyItem::toJson() const
{
    return Json {{"id", jsonText(id)}, {"name", jsonText(name)}, {"scheme", jsonText(scheme)},
        {"host", jsonText(host)}, {"port", port}, {"username", jsonText(username)},
        {"password", jsonText(password)}};
}

// Reads leniently and does not reject anything; normalizeStore decides later whether the item is
// usable.
LandingProxyItem LandingProxyItem::fromJson(const Json &j)
{
    LandingProxyItem item;
    item.id = textAt(j, "id");
    item.name = textAt(j, "name").trimmed();
    // The default applies only when the key is missing. A scheme that is present but null or empty
    // stays empty, and normalizeStore then drops the item.
    const bool hasScheme = j.is_object() && j.contains("scheme");
    item.scheme = hasScheme ? textAt(j, "scheme").trimmed().toLower() : QStringLiteral("socks5");
    item.host = textAt(j, "host").trimmed();
    if (j.is_object() && j.contains("port")) {
        const Json &port = j.at("port");
        if (port.is_number_integer()) {
            item.port = port.get<qint64>();
        } else if (port.is_string()) {
            // A port may be stored as text: "1080" gives 1080. Text that is no number gives 0,
            // which is outside the range normalizeStore accepts.
            bool ok = false;
            const qint64 parsed = QString::fromStdString(port.get<std::string>()).toLongLong(&ok);
            item.port = ok ? parsed : 0;
        }
    }
    item.username = textAt(j, "username");
    item.password = textAt(j, "password");
    return item;
}

Json LandingProxyStore::toJson() const
{
    Json list = Json::array();
    for (const LandingProxyItem &item : items) {
        list.push_back(item.toJson());
    }
    return Json {{"items", std::move(list)}, {"activeId", activeId ? jsonText(*activeId) : Json()}};
}

LandingProxyStore LandingProxyStore::fromJson(const Json &j)
{
    LandingProxyStore store;
    if (j.is_object() && j.contains("items") && j.at("items").is_array()) {
        for (const Json &item : j.at("items")) {
            if (item.is_object()) {
                store.items.push_back(LandingProxyItem::fromJson(item));
            }
        }
    }
    // A null, missing or blank id means that no item is selected.
    const QString active = textAt(j, "activeId").trimmed();
    if (!active.isEmpty()) {
        store.activeId = active;
    }
    return store;
}

// The same name gives the same result on each call, so the proxy entries and the rewritten rules
// agree without a lookup table. After the prefix come 32 hex digits, whatever characters the name
// contains.
QString targetProxyName(const QString &name)
{
    return QLatin1String(kLandingTargetPrefix)
        + QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool isTargetProxyName(const QString &name)
{
    return name.startsWith(QLatin1String(kLandingTargetPrefix));
}

bool isWrappedProxyName(const QString &name)
{
    return name.startsWith(QLatin1String(kLandingBasePrefix));
}

// The empty name counts as built in, and case and outer spaces do not matter, so " DIRECT "
// matches.
bool isBuiltinTarget(const QString &name)
{
    static const std::set<QString> builtins {QString(), QStringLiteral("direct"), QStringLiteral("reject"),
        QStringLiteral("reject-drop"), QStringLiteral("pass"), QStringLiteral("compatible")};
    return builtins.contains(name.trimmed().toLower());
}

// Enforces the store's rules: ids are unique and not empty, the host is set, the port is 1 to
// 65535 and the scheme is an allowed one. Items that break them are dropped without an error.
LandingProxyStore normalizeStore(const LandingProxyStore &store)
{
    LandingProxyStore out;
    std::set<QString> seen;
    for (const LandingProxyItem &raw : store.items) {
        LandingProxyItem item = cleanedItem(raw);
        // The id is recorded last, after the other tests have passed. If an item with id 7 and
        // port 0 comes before a valid one with id 7, the second is kept; of two valid ones, the
        // first wins.
        if (item.id.isEmpty() || item.host.isEmpty() || item.port < 1 || item.port > 65535
            || !isAllowedScheme(item.scheme) || !seen.insert(item.id).second) {
            continue;
        }
        out.items.push_back(std::move(item));
    }
    // "seen" holds only ids of kept items, so the selection cannot point to one that was dropped.
    if (store.activeId && seen.contains(*store.activeId)) {
        out.activeId = store.activeId;
    }
    return out;
}

LandingProxyService::LandingProxyService(QString filePath, std::shared_ptr<protect::DataProtector> protector)
    : m_filePath(std::move(filePath))
    , m_protector(std::move(protector))
{
}

// Reads the file once and then answers from memory; "force" reads it again. A file that is missing
// or holds no JSON object gives an empty store, which is remembered in the same way.
LandingProxyStore LandingProxyService::loadStore(bool force)
{
    if (m_loaded && !force) {
        return m_store;
    }
    LandingProxyStore store;
    QFile file(m_filePath);
    if (file.open(QIODevice::ReadOnly)) {
        // With exceptions turned off, bad JSON gives a discarded value, which fails the object
        // test below.
        Json j = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (j.is_object()) {
            // A value that cannot be opened any more (another user's) counts as empty.
            forEachCredential(j, [this](const QString &stored) {
                return protect::unprotectText(*m_protector, stored).value_or(QString());
            });
            store = normalizeStore(LandingProxyStore::fromJson(j));
        }
    }
    m_store = std::move(store);
    m_loaded = true;
    return m_store;
}

// Credentials are protected in the JSON copy only, so the store kept in memory stays clear.
void LandingProxyService::saveStore(const LandingProxyStore &store)
{
    const LandingProxyStore cleaned = normalizeStore(store);
    Json j = cleaned.toJson();
    forEachCredential(j, [this](const QString &clear) { return protect::protectText(*m_protector, clear); });
    writeFileWhole(m_filePath, QByteArray::fromStdString(j.dump()));
    // Memory changes only after the write: when writeFileWhole throws, the cached store still
    // holds the earlier state.
    m_store = cleaned;
    m_loaded = true;
}

// Replaces the item with the same id or appends a new one. An item that normalizeStore refuses
// raises no error, so a caller has to look in the returned store to learn whether it was accepted.
LandingProxyStore LandingProxyService::upsertItem(const LandingProxyItem &item)
{
    LandingProxyStore store = loadStore();
    LandingProxyItem prepared = item;
    prepared.name = item.name.trimmed();
    prepared.host = item.host.trimmed();
    prepared.username = item.username.trimmed();
    prepared.scheme = item.scheme.trimmed().toLower();
    const auto it = std::find_if(
        store.items.begin(), store.items.end(), [&](const LandingProxyItem &i) { return i.id == item.id; });
    if (it != store.items.end()) {
        *it = prepared;
    } else {
        store.items.push_back(prepared);
    }
    saveStore(store);
    return m_store;
}

LandingProxyStore LandingProxyService::deleteItem(const QString &id)
{
    LandingProxyStore store = loadStore();
    std::erase_if(store.items, [&](const LandingProxyItem &i) { return i.id == id; });
    // The selection goes together with its item.
    if (store.activeId == id) {
        store.activeId.reset();
    }
    saveStore(store);
    return m_store;
}

// No id, a blank one or one that matches no item clears the selection, and that is saved too.
LandingProxyStore LandingProxyService::setActiveId(const std::optional<QString> &id)
{
    LandingProxyStore store = loadStore();
    const QString wanted = id.value_or(QString()).trimmed();
    const bool known = std::any_of(
        store.items.begin(), store.items.end(), [&](const LandingProxyItem &i) { return i.id == wanted; });
    store.activeId = !wanted.isEmpty() && known ? std::optional<QString>(wanted) : std::nullopt;
    saveStore(store);
    return m_store;
}

// Reads only the cached store and does not load the file, so it finds nothing until loadStore or
// an edit has run.
std::optional<LandingProxyItem> LandingProxyService::getActiveItem() const
{
    if (!m_store.activeId || m_store.activeId->isEmpty()) {
        return std::nullopt;
    }
    for (const LandingProxyItem &item : m_store.items) {
        if (item.id == *m_store.activeId) {
            return item;
        }
    }
    return std::nullopt;
}

QString LandingProxyService::createId()
{
    // Microseconds since the epoch, but never the same or a smaller value twice in one run:
    // two items made within one tick of the clock would otherwise share an id, and the
    // second would replace the first.
    static std::atomic<qint64> last {0};
    const qint64 now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                           .count();
    qint64 previous = last.load();
    qint64 next = 0;
    // A failed exchange puts the current value into "previous", and the next id is computed
    // afresh, so threads cannot get the same one. If the clock reads 1000 and the last id was
    // 1000, the result is 1001.
    do {
        next = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return QString::number(next);
}

// Gives the trimmed group names in the order of the configuration, each once. Names of built-in
// targets are left out, since those are not groups to dial through.
std::vector<QString> extractLandingProxyGroupNames(const Json &config)
{
    std::vector<QString> names;
    const auto groups = config.find("proxy-groups");
    if (groups == config.end() || !groups->is_array()) {
        return names;
    }
    for (const Json &group : *groups) {
        if (!group.is_object()) {
            continue;
        }
        const QString name = textAt(group, "name").trimmed();
        if (!name.isEmpty() && !isBuiltinTarget(name)
            && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    return names;
}

// A proxy "HK" of a wrapped type becomes two entries: the original, renamed with the base prefix,
// and a landing entry called "HK" that dials through it. Groups that list "HK" therefore need no
// change. Each group also gets a landing entry under its target name, and rules that aim at the
// group are moved to that entry.
Json injectLandingProxyConfig(Json config, const Json &landingItem)
{
    const LandingProxyItem item = LandingProxyItem::fromJson(landingItem);
    // A null item has no host either, so without a usable landing proxy the configuration comes
    // back unchanged.
    if (item.host.isEmpty() || item.port <= 0) {
        return config;
    }
    Json proxies = Json::array();
    std::vector<std::pair<QString, QString>> wrapped; // own name -> base name, in order
    std::set<QString> wrappedNames;
    if (const auto list = config.find("proxies"); list != config.end() && list->is_array()) {
        // The configuration is this pass's own copy, so its entries are moved, not copied.
        for (Json &proxy : *list) {
            // Entries that are no objects are not carried over into the new list.
            if (!proxy.is_object()) {
                continue;
            }
            const QString name = textAt(proxy, "name").trimmed();
            const QString kind = textAt(proxy, "type").trimmed().toLower();
            // The name and type must be read before this move, which leaves the old entry empty.
            Json copy = std::move(proxy);
            if (name.isEmpty() || isWrappedProxyName(name) || isTargetProxyName(name)
                || !wrappedKinds().contains(kind)) {
                proxies.push_back(std::move(copy));
                continue;
            }
            const QString base = QLatin1String(kLandingBasePrefix) + name;
            // A repeated proxy name is still renamed and fronted each time, but it is listed once
            // here and so gets one target entry.
            if (wrappedNames.insert(name).second) {
                wrapped.emplace_back(name, base);
            }
            copy["name"] = jsonText(base);
            proxies.push_back(std::move(copy));
            proxies.push_back(item.toProxyMap(name, base));
        }
    }
    const std::vector<QString> groups = extractLandingProxyGroupNames(config);
    for (const QString &group : groups) {
        proxies.push_back(item.toProxyMap(targetProxyName(group), group));
    }
    // These dial through the base name, because the plain name now belongs to a landing entry
    // itself.
    for (const auto &[name, base] : wrapped) {
        proxies.push_back(item.toProxyMap(targetProxyName(name), base));
    }
    if (const auto rules = config.find("rules"); rules != config.end() && rules->is_array()) {
        std::set<std::string, std::less<>> retargeted;
        for (const QString &group : groups) {
            // A group name that is also a wrapped proxy's name already stands for a landing entry,
            // so its rules stay as they are.
            if (!wrappedNames.contains(group)) {
                retargeted.insert(group.toStdString());
            }
        }
        for (Json &rule : *rules) {
            // Most rules aim elsewhere; only those that name a group are parsed.
            if (!rule.is_string()
                || !retargeted.contains(RuleLine::lastPart(rule.get_ref<const std::string &>()))) {
                continue;
            }
            // The rule changes only if it can be split, has a target and can be put together
            // again; otherwise its text stays untouched.
            const QString text = textOf(rule);
            const auto line = RuleLine::split(text);
            const auto target = line ? line->target() : std::nullopt;
            if (!target) {
                continue;
            }
            if (const auto rewritten = line->withTarget(targetProxyName(*target))) {
                rule = jsonText(*rewritten);
            }
        }
    }
    // The old list holds moved-out entries by now, so it has to be replaced. A configuration that
    // had no list gets one here.
    config["proxies"] = std::move(proxies);
    return config;
}

} // namespace vantrel::runtime
