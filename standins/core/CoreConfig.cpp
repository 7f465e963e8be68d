// The configuration side of the core: files, groups, providers and delays.
#include "Core.h"

#include "Note.h"
#include "RequestData.h"
#include "YamlJson.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

namespace vantrel::standin {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Describes one group for getProxies. GLOBAL lists the members it carries itself; the other groups
// have theirs worked out by the profile.
Json groupJson(
    const Profile &profile, const GroupInfo &group, const std::map<std::string, std::string> &selected)
{
    Json json;
    json["name"] = group.name;
    json["type"] = group.type;
    json["now"] = profile.nowOf(group, selected);
    json["all"] = group.name == "GLOBAL" ? group.members : profile.membersOf(group);
    json["hidden"] = group.hidden;
    json["testUrl"] = group.testUrl;
    json["icon"] = group.icon;
    return json;
}

// Host and port a direct delay test connects to: those of the test URL.
bool urlEndpoint(const std::string &url, std::string &host, std::string &port)
{
    // A URL without "://" leaves host and port untouched. testDelay ignores the return value and
    // checks for an empty host instead, so failing paths must not fill host.
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) {
        return false;
    }
    const std::string name = url.substr(0, scheme);
    auto authority = url.substr(scheme + 3);
    // Cuts off path, query and fragment; with none of them, find_first_of gives npos and substr
    // keeps the whole text. The next step drops user information up to the "@".
    authority = authority.substr(0, authority.find_first_of("/?#"));
    authority = authority.substr(authority.find('@') == std::string::npos ? 0 : authority.find('@') + 1);
    // The default port is set first and replaced below if the URL names one. Schemes other than
    // "https" get 80.
    port = name == "https" ? "443" : "80";
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string::npos) {
            return false;
        }
        // Brackets enclose an IPv6 address, whose own colons must not be taken for the port
        // separator. For "[::1]:8443", close is 4, the host becomes "::1" and the port, from
        // position 6, "8443".
        host = authority.substr(1, close - 1);
        if (authority.size() > close + 2 && authority[close + 1] == ':') {
            port = authority.substr(close + 2);
        }
    } else {
        // "example.com:8080" splits into "example.com" and "8080". Without a colon, rfind gives
        // npos and the whole authority is the host.
        const auto colon = authority.rfind(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            port = authority.substr(colon + 1);
        }
    }
    return !host.empty();
}

// Holds the I/O objects of one delay test. The coroutine and the timer's handler share it, so it
// stays alive until the later of the two is done with it.
struct DelayProbe {
    explicit DelayProbe(const asio::any_io_executor &executor)
        : socket(executor)
        , resolver(executor)
        , timer(executor)
    {
    }
    tcp::socket socket;
    tcp::resolver resolver;
    asio::steady_timer timer;
};

} // namespace

// The reference points into m_profile, so it must not be kept across anything that can replace the
// profile, such as a suspension in a coroutine.
const Profile &Core::loaded() const
{
    static const Profile empty;
    return m_profile ? *m_profile : empty;
}

// Loads the file purely for its error text and discards the resulting profile, so the running
// configuration is not affected. The error travels in a successful reply.
void Core::validateConfig(const Json &data, const Reply &reply)
{
    std::string error;
    Profile::load(inHome(requireText(data)), m_homeDir, error);
    reply.ok(error);
}

// Reads the named file afresh rather than showing the loaded profile, so changes made through
// updateConfig do not appear here.
void Core::getConfig(const Json &data, const Reply &reply)
{
    const std::string path = inHome(requireText(data));
    Json config;
    try {
        config = yamlToJson(YAML::LoadFile(path));
    } catch (const YAML::BadFile &) {
        reply.fail("cannot read " + path);
        return;
    } catch (const YAML::Exception &bad) {
        reply.fail(yamlError(bad));
        return;
    }
    // An empty file parses to null and counts as a configuration without keys, while a list or a
    // plain value is refused.
    if (config.is_null()) {
        config = Json::object();
    }
    if (!config.is_object()) {
        reply.fail("the configuration is not a mapping");
        return;
    }
    // The core reports the rule list under "rule", where the client looks for it.
    Json renamed = Json::object();
    for (auto &[key, value] : config.items()) {
        renamed[key == "rules" ? std::string("rule") : key] = std::move(value);
    }
    reply.ok(std::move(renamed));
}

// Replaces the running configuration with config.yaml from the home directory. Bad request data
// throws before any state changes; later problems are answered as text, where an empty text means
// success.
void Core::setupConfig(const Json &data, const Reply &reply)
{
    const Json params = objectFromText(data);
    // Selections are gathered in a local map, so a bad entry or a failed load leaves m_selected as
    // it was.
    std::map<std::string, std::string> selected;
    if (const auto map = params.find("selected-map"); map != params.end() && !map->is_null()) {
        if (!map->is_object()) {
            throw BadRequest("\"selected-map\" must be an object");
        }
        for (const auto &[group, proxy] : map->items()) {
            if (!proxy.is_string()) {
                throw BadRequest("\"selected-map\" must map group names to proxy names");
            }
            selected[group] = proxy.get<std::string>();
        }
    }
    const std::string testUrl = params.contains("test-url") ? requireText(params, "test-url") : std::string();
    if (m_homeDir.empty()) {
        reply.ok("the core is not initialised");
        return;
    }
    const std::string path = (std::filesystem::path(m_homeDir) / "config.yaml").string();
    std::string error;
    auto profile = Profile::load(path, m_homeDir, error);
    if (!profile) {
        note("configuration " + path + " rejected: " + error);
        log("error", "configuration rejected: " + error);
        reply.ok(error);
        return;
    }
    // A configuration whose ports cannot be opened changes nothing.
    const bool wasListening = m_listening;
    // The new profile must be in place before reopenListeners(), which takes its ports and LAN
    // setting from it. The old one is kept for restoreListeners().
    std::optional<Profile> previous = std::exchange(m_profile, std::move(profile));
    if (const std::string listenError = reopenListeners(); !listenError.empty()) {
        restoreListeners(std::move(previous), wasListening);
        reply.ok(listenError);
        return;
    }
    // Selections and test URL are taken over once the listeners are settled, which is why the
    // rollback above need not restore them. A request without "test-url" clears the previous one.
    m_selected = std::move(selected);
    m_testUrl = testUrl;
    note("configuration loaded from " + path + ": " + std::to_string(m_profile->proxies.size()) + " proxies, "
        + std::to_string(m_profile->groups.size()) + " groups, " + std::to_string(m_profile->rules.size())
        + " rules");
    // A provider that cannot be read stays empty; the configuration still runs.
    for (auto &provider : m_profile->providers) {
        // The loop variable is a reference, so the provider is filled in place within the loaded
        // profile. Each one that succeeds is announced to the client before the reply goes out.
        const std::string problem = Profile::loadProvider(provider);
        if (problem.empty()) {
            m_link.event("loaded", provider.name);
            continue;
        }
        note("provider '" + provider.name + "': " + problem);
        log("warning", "provider '" + provider.name + "': " + problem);
    }
    reply.ok("");
}

// Changes single settings of the running profile. A key missing from the request leaves its
// setting alone, which is why the parsed values are optionals.
void Core::updateConfig(const Json &data, const Reply &reply)
{
    const Json params = objectFromText(data);
    // Check every key before changing anything, so a bad request changes nothing.
    const auto textIn
        = [&](const char *key, std::initializer_list<const char *> allowed) -> std::optional<std::string> {
        if (!params.contains(key)) {
            return std::nullopt;
        }
        const std::string &value = requireText(params, key);
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char *item) { return value == item; })) {
            throw BadRequest(std::string("\"") + key + "\" has an unknown value '" + value + "'");
        }
        return value;
    };
    const auto mode = textIn("mode", {"rule", "global", "direct"});
    const auto level = textIn("log-level", {"debug", "info", "warning", "error", "silent"});
    std::optional<int> mixedPort;
    if (params.contains("mixed-port")) {
        const Json &port = params["mixed-port"];
        // The type test comes first so that get() is not tried on text or an object. Port 0 is
        // accepted and turns the mixed listener off, since reopenListeners() skips it; 65536 is
        // refused.
        if (!port.is_number_integer() || port.get<std::int64_t>() < 0 || port.get<std::int64_t>() > 65535) {
            throw BadRequest("\"mixed-port\" must be a port number");
        }
        mixedPort = port.get<int>();
    }
    // Of these four, "allow-lan" is the one applied below; the others are checked for type and
    // otherwise have no effect here.
    for (const char *key : {"allow-lan", "ipv6", "tcp-concurrent", "unified-delay"}) {
        if (params.contains(key) && !params[key].is_boolean()) {
            throw BadRequest(std::string("\"") + key + "\" must be a boolean");
        }
    }
    bool tunOn = false;
    if (const auto tun = params.find("tun"); tun != params.end()) {
        if (!tun->is_object()) {
            throw BadRequest("\"tun\" must be an object");
        }
        if (const auto enable = tun->find("enable"); enable != tun->end()) {
            if (!enable->is_boolean()) {
                throw BadRequest("\"tun\" \"enable\" must be a boolean");
            }
            tunOn = enable->get<bool>();
        }
    }
    if (params.contains("external-controller") && !params["external-controller"].is_string()) {
        throw BadRequest("\"external-controller\" must be a text");
    }

    const bool wasListening = m_listening;
    // A copy, not a move, because the profile is edited in place below. It is empty if none was
    // loaded, and a rollback then returns to that state.
    std::optional<Profile> previous = m_profile;
    if (!m_profile) {
        // Settings may arrive before any configuration; they then go into a default profile, which
        // a later setupConfig replaces as a whole.
        m_profile.emplace();
    }
    if (mixedPort) {
        m_profile->mixedPort = *mixedPort;
    }
    if (params.contains("allow-lan")) {
        m_profile->allowLan = params["allow-lan"].get<bool>();
    }
    // Port and LAN changes are tried first because they can fail. Mode and log level follow once
    // the listeners are open, so a rollback runs with the old log level.
    if (const std::string listenError = reopenListeners(); !listenError.empty()) {
        restoreListeners(std::move(previous), wasListening);
        reply.ok(listenError);
        return;
    }
    if (mode) {
        m_profile->mode = *mode;
    }
    if (level) {
        m_profile->logLevel = *level;
    }
    if (tunOn) {
        note("TUN is not supported by the stand-in core; the request to enable it is ignored");
        log("warning", "TUN is not supported by the stand-in core; it stays off");
    }
    // The type was checked above, so value() cannot meet a non-text here. An absent key and an
    // empty text both pass without a warning.
    if (!params.value("external-controller", std::string()).empty()) {
        log("warning", "the external controller is not supported by the stand-in core");
    }
    reply.ok("");
}

// Builds one object keyed by name for groups, built-in targets and proxies alike. Names share that
// one space and a later assignment replaces an earlier one, so a proxy hides a group of the same
// name.
void Core::getProxies(const Json &, const Reply &reply)
{
    const Profile &profile = loaded();
    Json proxies = Json::object();
    proxies["GLOBAL"] = groupJson(profile, profile.global(), m_selected);
    for (const auto &group : profile.groups) {
        proxies[group.name] = groupJson(profile, group, m_selected);
    }
    proxies["DIRECT"] = Json {{"name", "DIRECT"}, {"type", "Direct"}};
    proxies["REJECT"] = Json {{"name", "REJECT"}, {"type", "Reject"}};
    const auto addProxy = [&](const ProxyInfo &proxy) {
        proxies[proxy.name] = Json {{"name", proxy.name}, {"type", proxy.type}};
    };
    std::for_each(profile.proxies.begin(), profile.proxies.end(), addProxy);
    for (const auto &provider : profile.providers) {
        std::for_each(provider.loaded.begin(), provider.loaded.end(), addProxy);
    }
    reply.ok(std::move(proxies));
}

// Stores the client's choice for a group. Malformed data throws, whereas an unknown group or proxy
// is answered with a text, empty on success.
void Core::changeProxy(const Json &data, const Reply &reply)
{
    const Json params = objectFromText(data);
    const std::string &groupName = requireText(params, "group-name");
    const std::string &proxyName = requireText(params, "proxy-name");
    const Profile &profile = loaded();
    // Held in a local so that the pointer below stays valid for the whole call and can be compared
    // with &global to recognise the GLOBAL group.
    const GroupInfo global = profile.global();
    const GroupInfo *group = groupName == "GLOBAL" ? &global : profile.findGroup(groupName);
    if (!group) {
        reply.ok("proxy group '" + groupName + "' not found");
        return;
    }
    if (!takesAChoice(*group)) {
        reply.ok("proxy group '" + groupName + "' does not take a choice");
        return;
    }
    // A "Selector" with an empty name is not let through here; it goes on to the membership test
    // like any other name.
    if (proxyName.empty() && group->type != "Selector") {
        // An automatic group goes back to choosing for itself.
        m_selected.erase(groupName);
        reply.ok("");
        return;
    }
    const auto members = group == &global ? global.members : profile.membersOf(*group);
    if (std::find(members.begin(), members.end(), proxyName) == members.end()) {
        reply.ok("'" + proxyName + "' is not in proxy group '" + groupName + "'");
        return;
    }
    // Checked against the current members alone, so m_selected gains no name the group lacks at
    // this moment. New routes pick it up through routeFor().
    m_selected[groupName] = proxyName;
    reply.ok("");
}

// Checks the request before starting the coroutine, because a BadRequest thrown here still reaches
// the catch in handle(). The reply is handed on and sent when the test ends, so other requests can
// be served meanwhile.
void Core::asyncTestDelay(const Json &data, const Reply &reply)
{
    const Json params = objectFromText(data);
    std::string name = requireText(params, "proxy-name");
    std::string url = params.contains("test-url") ? requireText(params, "test-url") : m_testUrl;
    int timeout = 5000;
    if (params.contains("timeout")) {
        if (!params["timeout"].is_number()) {
            throw BadRequest("\"timeout\" must be a number of milliseconds");
        }
        // Clamping happens on the double, before the conversion, so a huge number cannot overflow
        // int: 0 becomes 1, 250.7 becomes 250 and 100000 becomes 60000.
        timeout = static_cast<int>(std::clamp(params["timeout"].get<double>(), 1.0, 60000.0));
    }
    asio::co_spawn(m_io, testDelay(std::move(name), std::move(url), timeout, reply), rethrowEscaped);
}

// Parameters are taken by value because the coroutine outlives the call that started it. All use
// of the profile lies before the first co_await; host and port are copies, so a configuration
// loaded during the test does no harm.
asio::awaitable<void> Core::testDelay(std::string name, std::string url, int timeoutMs, Reply reply)
{
    // The stand-in forwards nothing through proxies, so a proxy's delay is
    // the time to open a TCP connection to its server.
    std::string host;
    std::string port;
    const Profile &profile = loaded();
    const Route route = profile.resolve(name, m_selected);
    // The front of the chain is the target that the name resolves to through its groups and
    // selections, so testing a group tests its current choice.
    const std::string &final = route.chains.front();
    // For DIRECT the test URL's host is contacted. A target that is neither DIRECT nor a known
    // proxy with a port leaves host empty, and the result stays -1 without any connection attempt.
    if (final == "DIRECT") {
        urlEndpoint(url, host, port);
    } else if (const ProxyInfo *proxy = profile.findProxy(final); proxy && proxy->port != 0) {
        host = proxy->server;
        port = std::to_string(proxy->port);
    }

    int value = -1;
    if (!host.empty()) {
        auto probe = std::make_shared<DelayProbe>(co_await asio::this_coro::executor);
        probe->timer.expires_after(std::chrono::milliseconds(timeoutMs));
        // Cancelling the timer also runs this handler, then with an error, so only a real expiry
        // stops the lookup or connection in progress. The waiting coroutine resumes with ec set
        // and reports -1.
        probe->timer.async_wait([probe](boost::system::error_code ec) {
            if (!ec) {
                probe->resolver.cancel();
                probe->socket.close(ec);
            }
        });
        // Started before the name lookup, so the reported delay includes it.
        const auto started = std::chrono::steady_clock::now();
        boost::system::error_code ec;
        const auto endpoints = co_await probe->resolver.async_resolve(
            host, port, asio::redirect_error(asio::use_awaitable, ec));
        if (!ec) {
            co_await asio::async_connect(
                probe->socket, endpoints, asio::redirect_error(asio::use_awaitable, ec));
        }
        probe->timer.cancel();
        if (!ec) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            // Whole milliseconds are cut, not rounded: 83.9 ms gives 83. A connection opened in
            // 0.4 ms would give 0 and is raised to 1, keeping successes positive and distinct from
            // -1.
            value = std::max<int>(1, static_cast<int>(elapsed.count()));
        }
    }
    Json delay {{"name", name}, {"url", url}, {"value", value}};
    // The same result goes out twice, as an event object and as the reply's serialised text.
    m_link.event("delay", delay);
    reply.ok(delay.dump());
}

// A provider without a file gets a null path instead of an empty text, and no subscription data is
// ever reported.
Json Core::providerJson(const ProviderInfo &provider) const
{
    Json json;
    json["name"] = provider.name;
    json["type"] = provider.proxies ? "Proxy" : "Rule";
    json["path"] = provider.path.empty() ? Json(nullptr) : Json(provider.path);
    json["count"] = provider.count;
    json["subscription-info"] = nullptr;
    json["vehicle-type"] = provider.vehicle;
    json["update-at"] = provider.updatedAt;
    return json;
}

void Core::getExternalProviders(const Json &, const Reply &reply)
{
    Json list = Json::array();
    if (m_profile) {
        for (const auto &provider : m_profile->providers) {
            list.push_back(providerJson(provider));
        }
    }
    // Sent as serialised text; without a profile it is the text of an empty list.
    reply.ok(list.dump());
}

void Core::getExternalProvider(const Json &data, const Reply &reply)
{
    const ProviderInfo *provider = m_profile ? m_profile->findProvider(requireText(data)) : nullptr;
    // An unknown name, or no loaded profile, gives an empty text rather than a failed reply.
    reply.ok(provider ? providerJson(*provider).dump() : std::string());
}

// Reads a provider's file again into the live profile. Providers of vehicle "HTTP" are turned away
// before their file is touched.
void Core::updateExternalProvider(const Json &data, const Reply &reply)
{
    const std::string &name = requireText(data);
    ProviderInfo *provider = m_profile ? m_profile->findProvider(name) : nullptr;
    if (!provider) {
        reply.ok("provider '" + name + "' not found");
        return;
    }
    if (provider->vehicle == "HTTP") {
        reply.ok("the stand-in core does not download providers; '" + name + "' was not updated");
        return;
    }
    const std::string error = Profile::loadProvider(*provider);
    if (error.empty()) {
        m_link.event("loaded", name);
    }
    reply.ok(error);
}

// Stores content sent by the client as a provider's file, in the order write, load, rename,
// publish. The live provider changes in the last step, after the others have succeeded.
void Core::sideLoadExternalProvider(const Json &data, const Reply &reply)
{
    const Json params = objectFromText(data);
    const std::string &name = requireText(params, "providerName");
    const std::string &content = requireText(params, "data");
    ProviderInfo *provider = m_profile ? m_profile->findProvider(name) : nullptr;
    if (!provider || provider->path.empty()) {
        reply.ok(provider ? "provider '" + name + "' has no file" : "provider '" + name + "' not found");
        return;
    }
    // The content is read from a file beside the provider's own first, so a
    // bad upload never replaces a good file.
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(provider->path).parent_path(), ec);
    // Loading works on a copy, so a failed parse leaves the live provider's data as it was.
    ProviderInfo candidate = *provider;
    candidate.path = provider->path + ".new";
    {
        std::ofstream file(candidate.path, std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Flushing reveals write errors before the content is read back, and also catches a file
        // that could not be opened, for instance because its directory was not created. The
        // enclosing block closes the file before loadProvider() opens it.
        if (!file.flush()) {
            reply.ok("cannot write " + candidate.path);
            return;
        }
    }
    std::string error = Profile::loadProvider(candidate);
    if (error.empty()) {
        // The new file lies in the same directory as the old one, so the rename stays within one
        // file system and replaces the old file in a single step.
        fs::rename(candidate.path, provider->path, ec);
    }
    if (!error.empty() || ec) {
        // This call overwrites ec, so the reply is chosen by error alone: if that is empty, the
        // rename was what failed.
        fs::remove(candidate.path, ec);
        reply.ok(error.empty() ? "cannot replace " + provider->path : error);
        return;
    }
    // The copy still names the ".new" file, which no longer exists after the rename; without this
    // line, later updates would try to load from there.
    candidate.path = provider->path;
    *provider = std::move(candidate);
    m_link.event("loaded", name);
    reply.ok("");
}

void Core::updateGeoData(const Json &data, const Reply &reply)
{
    const Json params = objectFromText(data);
    // Type and file name must match as a pair: "MMDB" goes with "GEOIP.metadb", while "GEOIP" with
    // "ASN.mmdb" is refused although both words occur in the table.
    static const std::set<std::pair<std::string, std::string>> known
        = {{"GEOIP", "GEOIP.dat"}, {"GEOSITE", "GEOSITE.dat"}, {"MMDB", "GEOIP.metadb"}, {"ASN", "ASN.mmdb"}};
    const std::pair<std::string, std::string> wanted {
        requireText(params, "geo-type"), requireText(params, "geo-name")};
    if (!known.count(wanted)) {
        throw BadRequest("unknown geo database " + wanted.first + " / " + wanted.second);
    }
    reply.ok("the stand-in core does not download geo data; " + wanted.second + " was not updated");
}

} // namespace vantrel::standin
