#pragma once

#include "CoreLink.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::standin {

struct ProxyInfo {
    std::string name;
    std::string type; // as the client shows it: "Shadowsocks", "Direct", ...
    std::string server;
    std::uint16_t port = 0;
};

struct GroupInfo {
    std::string name;
    std::string type; // "Selector", "URLTest", "Fallback", "LoadBalance", "Relay"
    std::vector<std::string> members;
    std::vector<std::string> uses; // proxy providers whose proxies join the members
    bool hidden = false;
    Json testUrl; // text or null
    std::string icon;
};

// A selector takes the user's choice; so do url-test and fallback groups, which keep a proxy
// pinned in them until the choice is cleared. Load-balance and relay groups take none.
inline bool takesAChoice(const GroupInfo &group)
{
    return group.type == "Selector" || group.type == "URLTest" || group.type == "Fallback";
}

struct RuleInfo {
    std::string type;
    std::string payload;
    std::string target;
};

struct ProviderInfo {
    std::string name;
    bool proxies = true; // a proxy provider, else a rule provider
    std::string vehicle; // "File", "HTTP" or "Inline"
    std::string path; // absolute, inside the home directory; empty for inline
    std::string format; // rule providers: "yaml" or "text"
    Json inlinePayload;
    // Filled by loading:
    std::vector<ProxyInfo> loaded;
    std::int64_t count = 0;
    std::string updatedAt;
};

// Where a connection goes, as it is reported: the chain runs from the proxy
// that carries it out to the group the rule named. The bytes go direct
// whatever the chain says.
struct Route {
    std::vector<std::string> chains;
    std::string rule;
    std::string payload;
    bool proxied = false;
};

// The part of a configuration file the stand-in acts on.
class Profile final {
public:
    int mixedPort = 0;
    int socksPort = 0;
    int httpPort = 0;
    bool allowLan = false;
    std::string mode = "rule";
    std::string logLevel = "info";
    std::vector<ProxyInfo> proxies;
    std::vector<GroupInfo> groups;
    std::vector<RuleInfo> rules;
    std::vector<ProviderInfo> providers;

    // Reads and checks a configuration file; on failure `error` names the
    // problem and, where there is one, its line. Provider files are resolved
    // against homeDir but not read.
    static std::optional<Profile> load(
        const std::string &path, const std::string &homeDir, std::string &error);

    // Reads a provider's local file or inline payload; empty on success, else
    // the error, and the provider is left empty.
    static std::string loadProvider(ProviderInfo &provider);

    const ProxyInfo *findProxy(const std::string &name) const;
    const GroupInfo *findGroup(const std::string &name) const;
    ProviderInfo *findProvider(const std::string &name);

    // The group's members with its providers' proxies.
    std::vector<std::string> membersOf(const GroupInfo &group) const;
    // The group's current choice (the one in `selected` when the group takes a choice and it is a
    // member), null when it has none.
    Json nowOf(const GroupInfo &group, const std::map<std::string, std::string> &selected) const;
    // GLOBAL: every group, the built-in targets, then every proxy.
    GroupInfo global() const;
    // Follows a proxy or group name through the groups' choices.
    Route resolve(const std::string &target, const std::map<std::string, std::string> &selected) const;
    Route route(const std::string &host, std::uint16_t port,
        const std::map<std::string, std::string> &selected) const;
};

// Text form of a time for the client: ISO 8601 in UTC with milliseconds.
std::string isoNow();

} // namespace vantrel::standin
