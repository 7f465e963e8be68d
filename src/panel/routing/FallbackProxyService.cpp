/*
 * Turns proxy links into a full core configuration and asks the core's owner for it through
 * RouteCore. init cleans and parses the links, builds the YAML and waits for the answer; stop
 * withdraws the request by sending none. The links survive a stop, so reinit can repeat the
 * request with them.
 */
#include "panel/routing/FallbackProxyService.h"

#include "panel/links/ProxyLinkParser.h"
#include "runtime/builder/YamlWriter.h"

namespace vantrel::panel {

using Json = nlohmann::ordered_json;

namespace {

// Order and duplicates are kept; only blank links drop out.
QStringList cleanLinks(const QStringList &links)
{
    QStringList cleaned;
    for (const auto &link : links) {
        const QString trimmed = link.trimmed();
        if (!trimmed.isEmpty()) {
            cleaned.append(trimmed);
        }
    }
    return cleaned;
}

Json textList(const std::vector<QString> &texts)
{
    Json list = Json::array();
    for (const auto &text : texts) {
        list.push_back(text.toStdString());
    }
    return list;
}

} // namespace

FallbackProxyService::FallbackProxyService(RouteCore &core, FallbackRouteSettings settings)
    : m_core(core)
    , m_settings(std::move(settings))
{
}

// Coroutines still waiting on the core hold their own copy of the flag and read here that the
// object is gone.
FallbackProxyService::~FallbackProxyService()
{
    *m_alive = false;
}

Json FallbackProxyService::buildFallbackConfig(const std::vector<Json> &entries) const
{
    Json names = Json::array();
    Json proxies = Json::array();
    for (const auto &entry : entries) {
        proxies.push_back(entry);
        const auto name = entry.find("name");
        // The group refers to its members by name, so an entry without a non-empty string name is
        // listed as a proxy but cannot join the group.
        if (name != entry.end() && name->is_string() && !name->get<std::string>().empty()) {
            names.push_back(*name);
        }
    }
    Json config;
    config["mixed-port"] = kPort;
    config["port"] = 0;
    config["socks-port"] = 0;
    config["allow-lan"] = false;
    config["mode"] = "rule";
    config["log-level"] = "warning";
    config["ipv6"] = true;
    config["unified-delay"] = true;
    config["tcp-concurrent"] = true;
    config["tun"] = Json {{"enable", false}};
    Json dns;
    dns["enable"] = true;
    dns["enhanced-mode"] = "fake-ip";
    dns["fake-ip-range"] = "198.18.0.1/16";
    dns["nameserver"] = textList(m_settings.nameservers);
    dns["fallback"] = textList(m_settings.fallbackNameservers);
    dns["fallback-filter"] = Json {{"geoip", true}, {"geoip-code", "CN"}};
    config["dns"] = std::move(dns);
    config["proxies"] = std::move(proxies);
    Json group;
    group["name"] = kGroupName;
    group["type"] = "url-test";
    group["proxies"] = std::move(names);
    group["url"] = m_settings.testUrl.toStdString();
    group["interval"] = 300;
    group["tolerance"] = 150;
    config["proxy-groups"] = Json::array({std::move(group)});
    // MATCH takes whatever reaches it, and as the only rule it sends all traffic to the group.
    config["rules"] = Json::array({std::string("MATCH,") + kGroupName});
    return config;
}

QCoro::Task<bool> FallbackProxyService::init(QStringList links)
{
    const QStringList cleaned = cleanLinks(links);
    std::vector<Json> entries;
    if (!cleaned.isEmpty()) {
        entries = ProxyLinkParser::parseAll(cleaned);
    }
    if (entries.empty()) {
        auto stopping = stop();
        co_await stopping;
        co_return false;
    }
    // Set before the wait, so links() and isWanted() already describe this request while the core
    // settles, and still do when the answer is false.
    m_links = cleaned;
    m_wanted = true;
    RouteConfig config {
        QByteArray::fromStdString(runtime::encodeYaml(buildFallbackConfig(entries))), m_settings.testUrl};
    // Copied into the coroutine's frame, because the member cannot be read once the object is
    // destroyed during the wait. A late answer then becomes false.
    const auto alive = m_alive;
    auto asking = m_core.wantRoute(std::move(config));
    const bool runs = co_await asking;
    co_return *alive &&runs;
}

QCoro::Task<bool> FallbackProxyService::reinit()
{
    if (m_links.isEmpty()) {
        co_return false;
    }
    auto again = init(m_links);
    co_return co_await again;
}

void FallbackProxyService::rememberLinks(const QStringList &links)
{
    // Links that clean to nothing leave the remembered ones in place.
    const QStringList cleaned = cleanLinks(links);
    if (!cleaned.isEmpty()) {
        m_links = cleaned;
    }
}

QCoro::Task<void> FallbackProxyService::stop()
{
    m_wanted = false;
    auto asking = m_core.wantRoute(std::nullopt);
    co_await asking;
}

} // namespace vantrel::panel
