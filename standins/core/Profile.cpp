/*
 * Turns a YAML configuration into a Profile and decides where a connection would go.
 * Profile::load() parses the sections in turn and then checks that the names in groups and rules
 * exist; the first failure stops it with an error text. Provider contents are not read there:
 * loadProvider() fills them later, and until then their proxies are missing from findProxy(),
 * membersOf() and global(). route() takes the first matching rule, and resolve() follows the
 * current member of group after group, as told by nowOf(), until it reaches a name that leads no
 * further.
 */
#include "Profile.h"

#include "HomePath.h"

#include "YamlJson.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vantrel::standin {

namespace fs = std::filesystem;

namespace {

// Targets every configuration may name without defining them.
const std::set<std::string, std::less<>> kBuiltIns = {"DIRECT", "REJECT", "REJECT-DROP", "PASS", "GLOBAL"};

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char holds for non-ASCII bytes on many platforms. The same holds for lower().
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string at(const YAML::Node &node)
{
    const int line = lineOf(node);
    return line > 0 ? "line " + std::to_string(line) + ": " : std::string();
}

// The lookup ignores case, and an unknown type is not an error: "FooBar" becomes "Foobar", and an
// empty type stays empty.
std::string proxyTypeName(const std::string &type)
{
    static const std::map<std::string, std::string, std::less<>> names = {
        {"ss", "Shadowsocks"},
        {"ssr", "ShadowsocksR"},
        {"vmess", "Vmess"},
        {"vless", "Vless"},
        {"trojan", "Trojan"},
        {"hysteria", "Hysteria"},
        {"hysteria2", "Hysteria2"},
        {"tuic", "Tuic"},
        {"socks5", "Socks5"},
        {"http", "Http"},
        {"snell", "Snell"},
        {"wireguard", "WireGuard"},
        {"direct", "Direct"},
        {"reject", "Reject"},
    };
    const auto found = names.find(lower(type));
    if (found != names.end()) {
        return found->second;
    }
    std::string name = lower(type);
    if (!name.empty()) {
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    }
    return name;
}

// Unlike proxy types, group types must match exactly. An empty result means an unknown type, which
// parseGroups() turns into an error.
std::string groupTypeName(const std::string &type)
{
    static const std::map<std::string, std::string, std::less<>> names = {
        {"select", "Selector"},
        {"url-test", "URLTest"},
        {"fallback", "Fallback"},
        {"load-balance", "LoadBalance"},
        {"relay", "Relay"},
    };
    const auto found = names.find(type);
    return found == names.end() ? std::string() : found->second;
}

bool isText(const YAML::Node &node)
{
    return node && node.IsScalar();
}

// Numbers and booleans are scalars too, so a value written as 123 comes back as the text "123". A
// missing, null, list or mapping node gives the fallback.
std::string textOf(const YAML::Node &node, const std::string &fallback = {})
{
    return isText(node) ? node.Scalar() : fallback;
}

// A missing or null key succeeds and leaves port as the caller had it. Zero is accepted here,
// while -1 and 65536 are refused.
bool readPort(const YAML::Node &root, const char *key, int &port, std::string &error)
{
    const YAML::Node node = root[key];
    if (!node || node.IsNull()) {
        return true;
    }
    const Json value = yamlToJson(node);
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 65535) {
        error = at(node) + "\"" + key + "\" must be a port number";
        return false;
    }
    port = value.get<int>();
    return true;
}

// Serves both the configuration and provider contents. It appends as it goes, so a failure at the
// third proxy leaves two in out; callers have to discard them, as load() and loadProvider() do.
bool parseProxies(const YAML::Node &list, std::vector<ProxyInfo> &out, std::string &error)
{
    if (!list || list.IsNull()) {
        return true;
    }
    if (!list.IsSequence()) {
        error = at(list) + "\"proxies\" must be a list";
        return false;
    }
    for (const auto &item : list) {
        if (!item.IsMap() || !isText(item["name"]) || item["name"].Scalar().empty()) {
            error = at(item) + "a proxy has no name";
            return false;
        }
        ProxyInfo proxy;
        proxy.name = item["name"].Scalar();
        proxy.type = proxyTypeName(textOf(item["type"]));
        proxy.server = textOf(item["server"]);
        const Json port = yamlToJson(item["port"]);
        // A missing or unusable port does not reject the proxy; the field just keeps its initial
        // value. Zero counts as unusable here, unlike in readPort().
        if (port.is_number_integer() && port.get<std::int64_t>() > 0 && port.get<std::int64_t>() < 65536) {
            proxy.port = static_cast<std::uint16_t>(port.get<int>());
        }
        out.push_back(std::move(proxy));
    }
    return true;
}

// Splits a rule at the commas outside parentheses, as logic rules nest.
std::vector<std::string> splitRule(const std::string &text)
{
    // "AND,((DST-PORT,80),(NETWORK,udp)),DIRECT" gives three parts, since the commas inside the
    // parentheses are met at depth 1 or 2 and stay in the middle part.
    std::vector<std::string> parts;
    std::string part;
    int depth = 0;
    for (const char c : text) {
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        }
        if (c == ',' && depth == 0) {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    // The last part is added even when empty, so the result has at least one element and
    // parseRules() can read parts[0] without a check.
    parts.push_back(part);
    for (auto &item : parts) {
        const auto first = item.find_first_not_of(' ');
        const auto last = item.find_last_not_of(' ');
        item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
    }
    return parts;
}

// A provider file must stay inside the home directory: its path comes from a
// downloaded profile, and the stand-in both reads and writes it.
bool resolvePath(const std::string &text, const std::string &homeDir, std::string &resolved)
{
    // Without a home directory the current one takes its place, so the boundary check still
    // applies.
    const auto path = resolveInHome(text, homeDir.empty() ? fs::current_path().string() : homeDir);
    if (!path) {
        return false;
    }
    resolved = path->string();
    return true;
}

// Called once for each kind of provider with the same output vector. The proxies flag stored in
// each entry is what tells the two kinds apart afterwards.
bool parseProviders(const YAML::Node &map, bool proxies, const std::string &homeDir,
    std::vector<ProviderInfo> &out, std::string &error)
{
    const char *section = proxies ? "proxy-providers" : "rule-providers";
    if (!map || map.IsNull()) {
        return true;
    }
    if (!map.IsMap()) {
        error = at(map) + "\"" + section + "\" must be a mapping";
        return false;
    }
    for (const auto &entry : map) {
        ProviderInfo provider;
        provider.name = entry.first.Scalar();
        provider.proxies = proxies;
        const YAML::Node &body = entry.second;
        const std::string type = lower(textOf(body["type"]));
        if (!body.IsMap() || (type != "file" && type != "http" && type != "inline")) {
            error = at(entry.first) + "provider '" + provider.name + "' needs a type of file, http or inline";
            return false;
        }
        provider.vehicle = type == "file" ? "File" : type == "http" ? "HTTP" : "Inline";
        provider.format = lower(textOf(body["format"], "yaml"));
        // An inline payload is kept as JSON until readProvider() needs it. A file or http provider
        // gets its resolved path instead. Only type file must have one: an http provider without a
        // path is accepted here, and readProvider() reports an error when it is loaded.
        if (type == "inline") {
            provider.inlinePayload = yamlToJson(body["payload"]);
        } else if (isText(body["path"])) {
            if (!resolvePath(body["path"].Scalar(), homeDir, provider.path)) {
                error = at(body["path"]) + "provider '" + provider.name
                    + "' has a path outside the home directory";
                return false;
            }
        } else if (type == "file") {
            error = at(entry.first) + "provider '" + provider.name + "' has no path";
            return false;
        }
        out.push_back(std::move(provider));
    }
    return true;
}

bool parseGroups(const YAML::Node &list, std::vector<GroupInfo> &out, std::string &error)
{
    if (!list || list.IsNull()) {
        return true;
    }
    if (!list.IsSequence()) {
        error = at(list) + "\"proxy-groups\" must be a list";
        return false;
    }
    for (const auto &item : list) {
        if (!item.IsMap() || !isText(item["name"]) || item["name"].Scalar().empty()) {
            error = at(item) + "a proxy group has no name";
            return false;
        }
        GroupInfo group;
        group.name = item["name"].Scalar();
        group.type = groupTypeName(textOf(item["type"]));
        if (group.type.empty()) {
            error = at(item) + "proxy group '" + group.name + "' has an unknown type '" + textOf(item["type"])
                + "'";
            return false;
        }
        // Both lists go through the same checks; the first letter of the key picks the
        // destination, uses for "use" and members for "proxies". An entry in "proxies" that is not
        // a scalar becomes an empty name, which checkNames() then refuses as unknown.
        for (const char *key : {"proxies", "use"}) {
            const YAML::Node names = item[key];
            if (names && !names.IsSequence()) {
                error = at(names) + "\"" + key + "\" of proxy group '" + group.name + "' must be a list";
                return false;
            }
            for (const auto &name : names) {
                (key[0] == 'u' ? group.uses : group.members).push_back(textOf(name));
            }
        }
        // Comparing with a JSON boolean means that other values, such as the number 1, do not hide
        // the group.
        group.hidden = yamlToJson(item["hidden"]) == Json(true);
        if (isText(item["url"])) {
            group.testUrl = item["url"].Scalar();
        }
        group.icon = textOf(item["icon"]);
        out.push_back(std::move(group));
    }
    return true;
}

bool parseRules(const YAML::Node &list, std::vector<RuleInfo> &out, std::string &error)
{
    if (!list || list.IsNull()) {
        return true;
    }
    if (!list.IsSequence()) {
        error = at(list) + "\"rules\" must be a list";
        return false;
    }
    for (const auto &item : list) {
        const auto parts = splitRule(textOf(item));
        RuleInfo rule;
        rule.type = upper(parts[0]);
        const bool match = rule.type == "MATCH" || rule.type == "FINAL";
        // "MATCH,DIRECT" needs two parts and has no payload, while "DOMAIN,example.com,DIRECT"
        // needs three. Checking the size first keeps the indexing below in range. Parts after the
        // target, such as "no-resolve", are ignored.
        if (parts.size() < (match ? 2u : 3u)) {
            error = at(item) + "rule '" + textOf(item) + "' has no target";
            return false;
        }
        rule.payload = match ? std::string() : parts[1];
        rule.target = match ? parts[1] : parts[2];
        out.push_back(std::move(rule));
    }
    return true;
}

// Needs the groups, rules, proxies and providers parsed already. Entry i of a parsed vector
// belongs to node i of its YAML list, because the parsers add exactly one entry per item or fail;
// the line numbers in the errors rely on this.
bool checkNames(const YAML::Node &root, const Profile &profile, std::string &error)
{
    // During load() the providers are still empty, so a proxy that exists only in a provider is
    // unknown here. A group reaches it through "use" and not by naming it.
    const auto known = [&](const std::string &name) {
        return kBuiltIns.count(name) != 0 || profile.findProxy(name) || profile.findGroup(name);
    };
    const YAML::Node groupNodes = root["proxy-groups"];
    for (std::size_t i = 0; i < profile.groups.size(); ++i) {
        const auto &group = profile.groups[i];
        const std::string where = at(groupNodes[i]);
        for (const auto &member : group.members) {
            if (!known(member)) {
                error = where + "proxy group '" + group.name + "' names unknown proxy or group '" + member
                    + "'";
                return false;
            }
        }
        for (const auto &use : group.uses) {
            // The kind is compared as well as the name, so a rule provider with the same name does
            // not satisfy a group. RULE-SET rules are checked the opposite way below.
            const auto provider = std::find_if(profile.providers.begin(), profile.providers.end(),
                [&](const ProviderInfo &p) { return p.proxies && p.name == use; });
            if (provider == profile.providers.end()) {
                error = where + "proxy group '" + group.name + "' uses unknown proxy provider '" + use + "'";
                return false;
            }
        }
    }
    const YAML::Node ruleNodes = root["rules"];
    for (std::size_t i = 0; i < profile.rules.size(); ++i) {
        const auto &rule = profile.rules[i];
        if (rule.type == "SUB-RULE") {
            continue; // names a sub-rule set, not a proxy
        }
        if (!known(rule.target)) {
            error = at(ruleNodes[i]) + "rule '" + textOf(ruleNodes[i]) + "' names unknown proxy or group '"
                + rule.target + "'";
            return false;
        }
        if (rule.type == "RULE-SET"
            && std::none_of(profile.providers.begin(), profile.providers.end(),
                [&](const ProviderInfo &p) { return !p.proxies && p.name == rule.payload; })) {
            error = at(ruleNodes[i]) + "rule '" + textOf(ruleNodes[i]) + "' names unknown rule provider '"
                + rule.payload + "'";
            return false;
        }
    }
    return true;
}

// A negative result means failure with error set; zero is a valid count. In text format, blank
// lines and lines that begin with '#' are skipped, so "a", "", "# b", "c" count as 2. YAML syntax
// errors leave as exceptions, which readProvider() catches.
std::int64_t countRules(const std::string &content, const std::string &format, std::string &error)
{
    if (format == "text") {
        std::istringstream lines(content);
        std::int64_t count = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find_first_not_of(" \t\r") != std::string::npos && line.rfind('#', 0) != 0) {
                ++count;
            }
        }
        return count;
    }
    const YAML::Node root = YAML::Load(content);
    if (!root.IsMap() || !root["payload"].IsSequence()) {
        error = "a rule provider file needs a \"payload\" list";
        return -1;
    }
    return static_cast<std::int64_t>(root["payload"].size());
}

bool startsWithLabel(const std::string &host, const std::string &suffix)
{
    return host.size() > suffix.size()
        && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0
        && host[host.size() - suffix.size() - 1] == '.';
}

// Takes a single port or a range with both ends included: "8000-9000" matches 8000, 8080 and 9000.
// std::stoi throws on text without a number or on overflow, and such a rule simply does not match.
bool portMatches(const std::string &payload, std::uint16_t port)
{
    const auto dash = payload.find('-');
    try {
        if (dash == std::string::npos) {
            return std::stoi(payload) == port;
        }
        return std::stoi(payload.substr(0, dash)) <= port && port <= std::stoi(payload.substr(dash + 1));
    } catch (const std::exception &) {
        return false;
    }
}

// Gives 4 bytes for IPv4 and 16 for IPv6, most significant first, which lets cidrMatches() count
// prefix bits from the front.
std::vector<unsigned char> bytesOf(const boost::asio::ip::address &address)
{
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        return {bytes.begin(), bytes.end()};
    }
    const auto bytes = address.to_v6().to_bytes();
    return {bytes.begin(), bytes.end()};
}

bool cidrMatches(const std::string &payload, const std::string &host)
{
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(host, ec);
    if (ec) {
        return false; // only literal addresses are matched; the stand-in resolves after routing
    }
    const auto slash = payload.find('/');
    const auto network = boost::asio::ip::make_address(payload.substr(0, slash), ec);
    if (ec || network.is_v4() != address.is_v4()) {
        return false;
    }
    // Without a slash the whole address has to be equal: 32 bits for IPv4, 128 for IPv6.
    const int bits
        = slash == std::string::npos ? (address.is_v4() ? 32 : 128) : std::atoi(payload.c_str() + slash + 1);
    const auto a = bytesOf(address);
    const auto n = bytesOf(network);
    // The second condition stops at the end of the address, so a prefix such as /40 on IPv4 does
    // not index past the 4 bytes.
    for (int bit = 0; bit < bits && bit < static_cast<int>(a.size()) * 8; ++bit) {
        // Bit 0 is the top bit of the first byte. Bit 9 falls in byte 1 with mask 0x40.
        const int mask = 0x80 >> (bit % 8);
        if ((a[bit / 8] & mask) != (n[bit / 8] & mask)) {
            return false;
        }
    }
    return true;
}

// Expects host in lower case, which route() sees to, and rule.type in upper case, as parseRules()
// stores it. The payload is lowered on a copy, so the rule keeps its spelling for the route
// report.
bool ruleMatches(const RuleInfo &rule, const std::string &host, std::uint16_t port)
{
    if (rule.type == "MATCH" || rule.type == "FINAL") {
        return true;
    }
    const std::string payload = lower(rule.payload);
    if (rule.type == "DOMAIN") {
        return host == payload;
    }
    if (rule.type == "DOMAIN-SUFFIX") {
        return host == payload || startsWithLabel(host, payload);
    }
    if (rule.type == "DOMAIN-KEYWORD") {
        return host.find(payload) != std::string::npos;
    }
    if (rule.type == "IP-CIDR" || rule.type == "IP-CIDR6") {
        return cidrMatches(payload, host);
    }
    if (rule.type == "DST-PORT") {
        return portMatches(payload, port);
    }
    return false; // geo data, rule sets, processes and logic rules are not evaluated
}

} // namespace

// Returns nothing and sets error on failure, so a half-filled Profile never reaches the caller.
std::optional<Profile> Profile::load(const std::string &path, const std::string &homeDir, std::string &error)
{
    YAML::Node root;
    try {
        root = YAML::LoadFile(path);
    } catch (const YAML::BadFile &) {
        error = "cannot read " + path;
        return std::nullopt;
    } catch (const YAML::Exception &parse) {
        error = yamlError(parse);
        return std::nullopt;
    }
    // An empty file parses as null. Treating it as an empty mapping lets it load as a profile
    // without proxies, groups or rules.
    if (root.IsNull()) {
        root = YAML::Node(YAML::NodeType::Map);
    }
    if (!root.IsMap()) {
        error = "the configuration is not a mapping";
        return std::nullopt;
    }
    // The parsers access nodes in ways that can throw on an unexpected shape, so those exceptions
    // become an error text just as syntax errors do.
    try {
        Profile profile;
        if (!readPort(root, "mixed-port", profile.mixedPort, error)
            || !readPort(root, "socks-port", profile.socksPort, error)
            || !readPort(root, "port", profile.httpPort, error)) {
            return std::nullopt;
        }
        profile.allowLan = yamlToJson(root["allow-lan"]) == Json(true);
        profile.mode = lower(textOf(root["mode"], "rule"));
        if (profile.mode != "rule" && profile.mode != "global" && profile.mode != "direct") {
            error = at(root["mode"]) + "unknown mode '" + profile.mode + "'";
            return std::nullopt;
        }
        profile.logLevel = lower(textOf(root["log-level"], "info"));
        // The chain stops at the first failure, which keeps that error text. checkNames() stands
        // last because it looks names up in what the earlier steps filled.
        if (!parseProxies(root["proxies"], profile.proxies, error)
            || !parseProviders(root["proxy-providers"], true, homeDir, profile.providers, error)
            || !parseProviders(root["rule-providers"], false, homeDir, profile.providers, error)
            || !parseGroups(root["proxy-groups"], profile.groups, error)
            || !parseRules(root["rules"], profile.rules, error) || !checkNames(root, profile, error)) {
            return std::nullopt;
        }
        return profile;
    } catch (const YAML::Exception &bad) {
        error = yamlError(bad);
        return std::nullopt;
    }
}

namespace {

// Returns an empty text on success and the reason otherwise. Old contents are dropped before
// reading, and updatedAt is set at once, so it records the attempt even when that fails.
std::string readProvider(ProviderInfo &provider)
{
    provider.loaded.clear();
    provider.count = 0;
    provider.updatedAt = isoNow();
    std::string error;
    try {
        if (provider.vehicle == "Inline") {
            if (provider.proxies) {
                // The JSON text is read back as YAML so that inline proxies pass through the same
                // parseProxies() as those from files.
                const YAML::Node payload = YAML::Load(provider.inlinePayload.dump());
                if (!parseProxies(payload, provider.loaded, error)) {
                    return error;
                }
                provider.count = static_cast<std::int64_t>(provider.loaded.size());
            } else {
                provider.count = provider.inlinePayload.is_array()
                    ? static_cast<std::int64_t>(provider.inlinePayload.size())
                    : 0;
            }
            return {};
        }
        if (provider.path.empty()) {
            return "provider '" + provider.name + "' has no local file and the stand-in does not download";
        }
        std::ifstream file(provider.path, std::ios::binary);
        if (!file) {
            return "cannot read " + provider.path;
        }
        // The extra parentheses around the first iterator keep the line from being read as a
        // function declaration.
        const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (provider.proxies) {
            const YAML::Node root = YAML::Load(content);
            if (!root.IsMap() || !root["proxies"].IsSequence()) {
                return "a proxy provider file needs a \"proxies\" list";
            }
            if (!parseProxies(root["proxies"], provider.loaded, error)) {
                return error;
            }
            provider.count = static_cast<std::int64_t>(provider.loaded.size());
        } else {
            if (provider.format == "mrs") {
                return "binary rule sets are not readable by the stand-in";
            }
            provider.count = countRules(content, provider.format, error);
            // The negative value is only a failure signal and must not stay in count, where it
            // would be taken for a number of rules.
            if (provider.count < 0) {
                provider.count = 0;
                return error;
            }
        }
    } catch (const YAML::Exception &bad) {
        return yamlError(bad);
    }
    return {};
}

} // namespace

std::string Profile::loadProvider(ProviderInfo &provider)
{
    std::string error = readProvider(provider);
    // parseProxies() may have added some entries before it failed. Clearing them makes loading all
    // or nothing, so groups do not offer part of a broken provider.
    if (!error.empty()) {
        provider.loaded.clear();
        provider.count = 0;
    }
    return error;
}

// Proxies from the configuration win over provider proxies with the same name. The pointer leads
// into a vector, so it becomes invalid once that vector changes, for example when the provider is
// loaded again.
const ProxyInfo *Profile::findProxy(const std::string &name) const
{
    for (const auto &proxy : proxies) {
        if (proxy.name == name) {
            return &proxy;
        }
    }
    for (const auto &provider : providers) {
        for (const auto &proxy : provider.loaded) {
            if (proxy.name == name) {
                return &proxy;
            }
        }
    }
    return nullptr;
}

const GroupInfo *Profile::findGroup(const std::string &name) const
{
    for (const auto &group : groups) {
        if (group.name == name) {
            return &group;
        }
    }
    return nullptr;
}

// load() adds proxy providers before rule providers, so for a name used by both kinds this returns
// the proxy provider.
ProviderInfo *Profile::findProvider(const std::string &name)
{
    for (auto &provider : providers) {
        if (provider.name == name) {
            return &provider;
        }
    }
    return nullptr;
}

// The group's own members come first, then provider proxies in the order of "use". That order
// matters because nowOf() falls back to the first one. Duplicates stay, and a provider that is not
// loaded adds nothing.
std::vector<std::string> Profile::membersOf(const GroupInfo &group) const
{
    std::vector<std::string> members = group.members;
    for (const auto &use : group.uses) {
        for (const auto &provider : providers) {
            if (provider.proxies && provider.name == use) {
                for (const auto &proxy : provider.loaded) {
                    members.push_back(proxy.name);
                }
            }
        }
    }
    return members;
}

// Returns a name, or JSON null when the group is empty or a relay, which has no single current
// member. A stored choice counts only while it is still a member: with members A and B and choice
// B the result is B, but once a reload removes B it is A.
Json Profile::nowOf(const GroupInfo &group, const std::map<std::string, std::string> &selected) const
{
    const auto members = group.name == "GLOBAL" ? group.members : membersOf(group);
    if (members.empty() || group.type == "Relay") {
        return nullptr;
    }
    if (takesAChoice(group)) {
        const auto choice = selected.find(group.name);
        if (choice != selected.end()
            && std::find(members.begin(), members.end(), choice->second) != members.end()) {
            return choice->second;
        }
    }
    // The stand-in runs no health checks, so automatic groups keep their first member unless a
    // proxy is pinned in them.
    return members.front();
}

// Builds the group on each call, so it reflects the providers loaded at that moment. The order
// sets the default: without a choice, nowOf() picks the first configured group, or DIRECT when
// there are none.
GroupInfo Profile::global() const
{
    GroupInfo group;
    group.name = "GLOBAL";
    group.type = "Selector";
    for (const auto &item : groups) {
        group.members.push_back(item.name);
    }
    group.members.push_back("DIRECT");
    group.members.push_back("REJECT");
    for (const auto &proxy : proxies) {
        group.members.push_back(proxy.name);
    }
    for (const auto &provider : providers) {
        for (const auto &proxy : provider.loaded) {
            group.members.push_back(proxy.name);
        }
    }
    return group;
}

Route Profile::resolve(const std::string &target, const std::map<std::string, std::string> &selected) const
{
    Route route;
    const GroupInfo globalGroup = global();
    std::string name = target;
    // Groups may name each other in a loop; a chain longer than this is one.
    for (int depth = 0; depth < 32; ++depth) {
        // Names go in at the front, so the chain runs from the final hop back to the target: if P
        // points to A and A to DIRECT, it ends up as DIRECT, A, P.
        route.chains.insert(route.chains.begin(), name);
        // GLOBAL is built by global() and not looked up among the configured groups. A name that
        // is not a group is where the chain ends.
        const GroupInfo *group = name == "GLOBAL" ? &globalGroup : findGroup(name);
        if (!group) {
            break;
        }
        const Json now = nowOf(*group, selected);
        // Null comes from an empty group or a relay, and the chain then ends at the group itself.
        if (!now.is_string()) {
            break;
        }
        name = now.get<std::string>();
    }
    const std::string &last = route.chains.front();
    route.proxied = last != "DIRECT" && last != "REJECT" && last != "REJECT-DROP";
    return route;
}

// Rules are tried in file order and the first match wins, so a MATCH rule hides those after it.
// The direct and global modes skip the rules, and in those modes, as when nothing matches, rule
// and payload of the result are not filled in. Without a match the connection goes to DIRECT.
Route Profile::route(
    const std::string &hostText, std::uint16_t port, const std::map<std::string, std::string> &selected) const
{
    if (mode == "direct") {
        return resolve("DIRECT", selected);
    }
    if (mode == "global") {
        return resolve("GLOBAL", selected);
    }
    const std::string host = lower(hostText);
    for (const auto &rule : rules) {
        if (!ruleMatches(rule, host, port)) {
            continue;
        }
        Route route = resolve(rule.target, selected);
        route.rule = rule.type;
        route.payload = rule.payload;
        return route;
    }
    return resolve("DIRECT", selected);
}

// Gives UTC with milliseconds: 1500 ms after the epoch is "1970-01-01T00:00:01.500Z". strftime has
// no field for fractions, so they are formatted apart and padded to three digits, which turns 7 ms
// into ".007Z" and not ".7Z".
std::string isoNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis
        = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[40];
    const auto length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(millis));
    return std::string(text, length) + fraction;
}

} // namespace vantrel::standin
