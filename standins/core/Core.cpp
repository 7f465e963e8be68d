/*
 * Answers the client's requests by looking up the method name in a table and calling the matching
 * member with the request data and a Reply. Handlers throw BadRequest for malformed input, which
 * handle() turns into a failed reply. The listeners depend on two pieces of state, the loaded
 * profile and the listening flag, and reopenListeners() brings the server in line with both. Proxy
 * sessions call back through routeFor(), opened() and log(), while their byte counts sit in the
 * shared Connections object.
 */
#include "Core.h"

#include "HomePath.h"
#include "Note.h"
#include "RequestData.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <unordered_map>

namespace vantrel::standin {

namespace {

// An unknown level ranks as "info", both for a message and for the threshold.
int levelRank(std::string_view level)
{
    static const std::unordered_map<std::string_view, int> ranks
        = {{"debug", 0}, {"info", 1}, {"warning", 2}, {"error", 3}, {"silent", 4}};
    const auto found = ranks.find(level);
    return found == ranks.end() ? 1 : found->second;
}

// The result is a JSON string holding serialised JSON, not an object, so the client has to parse
// it a second time.
Json trafficText(const Traffic &traffic)
{
    return Json {{"up", traffic.up}, {"down", traffic.down}}.dump();
}

} // namespace

Core::Core(boost::asio::io_context &io, CoreLink &link)
    : m_io(io)
    , m_link(link)
    , m_connections(std::make_shared<Connections>())
    , m_server(io, *this, m_connections)
{
    // The handler captures this, so it must not stay in the link longer than the core lives; the
    // destructor replaces it with an empty one.
    m_link.setRequestHandler([this](const std::string &method, const std::string &id, const Json &data) {
        handle(method, id, data);
    });
}

Core::~Core()
{
    m_link.setRequestHandler({});
}

void Core::handle(const std::string &method, const std::string &id, const Json &data)
{
    using Method = void (Core::*)(const Json &, const Reply &);
    // Both "resetConnections" and "closeConnections" lead to the same member. A new request method
    // needs an entry here as well as its declaration.
    static const std::unordered_map<std::string_view, Method> table = {
        {"initClash", &Core::initClash},
        {"getIsInit", &Core::getIsInit},
        {"forceGc", &Core::forceGc},
        {"validateConfig", &Core::validateConfig},
        {"updateConfig", &Core::updateConfig},
        {"getConfig", &Core::getConfig},
        {"getProxies", &Core::getProxies},
        {"changeProxy", &Core::changeProxy},
        {"getTraffic", &Core::getTraffic},
        {"getTotalTraffic", &Core::getTotalTraffic},
        {"resetTraffic", &Core::resetTraffic},
        {"asyncTestDelay", &Core::asyncTestDelay},
        {"getConnections", &Core::getConnections},
        {"closeConnections", &Core::closeConnections},
        {"resetConnections", &Core::closeConnections},
        {"closeConnection", &Core::closeConnection},
        {"getExternalProviders", &Core::getExternalProviders},
        {"getExternalProvider", &Core::getExternalProvider},
        {"updateGeoData", &Core::updateGeoData},
        {"updateExternalProvider", &Core::updateExternalProvider},
        {"sideLoadExternalProvider", &Core::sideLoadExternalProvider},
        {"startLog", &Core::startLog},
        {"stopLog", &Core::stopLog},
        {"startListener", &Core::startListener},
        {"stopListener", &Core::stopListener},
        {"getMemory", &Core::getMemory},
        {"setupConfig", &Core::setupConfig},
        {"deleteFile", &Core::deleteFile},
    };
    const Reply reply(m_link, method, id);
    const auto found = table.find(method);
    if (found == table.end()) {
        reply.fail("unknown method: " + method);
        return;
    }
    // BadRequest is the one exception type turned into a reply here; a handler must deal with
    // others itself.
    try {
        (this->*found->second)(data, reply);
    } catch (const BadRequest &error) {
        reply.fail(method + ": " + error.what());
    }
}

void Core::initClash(const Json &data, const Reply &reply)
{
    const Json params = objectFromText(data);
    m_homeDir = requireText(params, "home-dir");
    if (m_homeDir.empty()) {
        throw BadRequest("\"home-dir\" is empty");
    }
    note("initialised with home directory " + m_homeDir);
    reply.ok(true);
}

void Core::getIsInit(const Json &, const Reply &reply)
{
    reply.ok(!m_homeDir.empty());
}

void Core::forceGc(const Json &, const Reply &reply)
{
    reply.ok(true);
}

void Core::getMemory(const Json &, const Reply &reply)
{
    // Resident pages are the second figure of statm; the client shows bytes.
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    // With 2500 resident pages of 4096 bytes the answer is the text "10240000". If the file cannot
    // be opened, both figures keep their zero.
    statm >> size >> resident;
    reply.ok(std::to_string(resident * sysconf(_SC_PAGESIZE)));
}

void Core::startLog(const Json &, const Reply &reply)
{
    // One line per request, so that a test can count how often the client asks.
    note("log stream on");
    m_logging = true;
    reply.ok(true);
}

void Core::stopLog(const Json &, const Reply &reply)
{
    note("log stream off");
    m_logging = false;
    reply.ok(true);
}

void Core::startListener(const Json &, const Reply &reply)
{
    if (!m_profile) {
        log("error", "cannot start listeners: no configuration is loaded");
        reply.ok(false);
        return;
    }
    // The flag has to be set before the call, because reopenListeners() does nothing while it is
    // false. On failure that method clears it again.
    m_listening = true;
    reply.ok(reopenListeners().empty());
}

void Core::stopListener(const Json &, const Reply &reply)
{
    m_server.close();
    m_listening = false;
    note("listeners stopped");
    reply.ok(true);
}

// An empty result means no error, which includes the case where nothing was opened because
// listening is off or no profile is loaded.
std::string Core::reopenListeners()
{
    if (!m_listening || !m_profile) {
        return {};
    }
    std::vector<ListenerSpec> wantedListeners;
    for (const auto &[inbound, port] :
        {std::pair {Inbound::Mixed, m_profile->mixedPort}, std::pair {Inbound::Socks, m_profile->socksPort},
            std::pair {Inbound::Http, m_profile->httpPort}}) {
        // Port 0 stands for a listener that is not wanted. With mixed 7890, socks 0 and http 0, a
        // single listener is requested.
        if (port > 0) {
            wantedListeners.push_back({inbound, static_cast<std::uint16_t>(port)});
        }
    }
    const std::string error = m_server.open(wantedListeners, m_profile->allowLan);
    if (!error.empty()) {
        // This loses the earlier state, so a caller that may have to roll back must save
        // m_listening before calling.
        m_listening = false;
        note(error);
        log("error", error);
        return error;
    }
    std::string ports;
    for (const auto &wanted : wantedListeners) {
        ports += " " + std::to_string(wanted.port);
    }
    note("listening on" + (ports.empty() ? std::string(" no port") : ports));
    return {};
}

// Both fields are set before reopening because reopenListeners() reads them, and the failed
// attempt has just cleared the flag.
void Core::restoreListeners(std::optional<Profile> previous, bool wasListening)
{
    m_profile = std::move(previous);
    m_listening = wasListening;
    // Their own ports were open a moment ago; a failure now is logged like any other.
    reopenListeners();
}

// Turns a path from a request into one inside the home directory, or throws BadRequest, which
// handle() reports. An empty m_homeDir means initClash has not supplied one.
std::string Core::inHome(const std::string &text, bool followLast) const
{
    if (m_homeDir.empty()) {
        throw BadRequest("the core is not initialised");
    }
    const auto path = resolveInHome(text, m_homeDir, followLast);
    if (!path) {
        throw BadRequest("'" + text + "' is not inside the home directory");
    }
    return path->string();
}

void Core::getTraffic(const Json &data, const Reply &reply)
{
    // Sampling moves the baseline, so each request gets the bytes since the one before it with the
    // same flag. getTotalTraffic leaves the baseline alone.
    reply.ok(trafficText(m_connections->sample(requireBool(data))));
}

void Core::getTotalTraffic(const Json &data, const Reply &reply)
{
    reply.ok(trafficText(m_connections->total(requireBool(data))));
}

void Core::resetTraffic(const Json &, const Reply &reply)
{
    m_connections->resetTotals();
    reply.ok(true);
}

void Core::getConnections(const Json &, const Reply &reply)
{
    reply.ok(Json {{"connections", m_connections->list()}}.dump());
}

void Core::closeConnections(const Json &, const Reply &reply)
{
    m_connections->closeAll();
    reply.ok(true);
}

void Core::closeConnection(const Json &data, const Reply &reply)
{
    reply.ok(m_connections->close(requireText(data)));
}

void Core::deleteFile(const Json &data, const Reply &reply)
{
    // The client removes profile files and whole provider folders this way, always
    // inside its data directory, which is the home directory.
    const std::string path = inHome(requireText(data), false);
    std::error_code ec;
    // The error code overload keeps file system errors from throwing past handle(). A path that
    // does not exist is no error, so the reply is then the empty text that means success.
    std::filesystem::remove_all(path, ec);
    reply.ok(ec ? "cannot delete " + path + ": " + ec.message() : std::string());
}

// Until a profile is loaded, connections go out directly. Afterwards the current selections are
// passed in on each call, so a changed choice applies to the next connection routed.
Route Core::routeFor(const std::string &host, std::uint16_t port)
{
    if (!m_profile) {
        return Route {{"DIRECT"}, {}, {}, false};
    }
    return m_profile->route(host, port, m_selected);
}

void Core::opened(Connections::Key key)
{
    m_link.event("request", m_connections->toJson(key));
}

void Core::log(std::string_view level, const std::string &text)
{
    if (!m_logging) {
        return;
    }
    // The conditional yields a temporary string, which this reference keeps alive until the
    // function returns.
    const std::string &threshold = m_profile ? m_profile->logLevel : std::string("info");
    // With a threshold of "warning" (2), "info" (1) is dropped and "error" (3) is sent. The second
    // test is needed because a message of level "silent" would otherwise equal a "silent"
    // threshold and pass.
    if (levelRank(level) < levelRank(threshold) || levelRank(threshold) == levelRank("silent")) {
        return;
    }
    m_link.event("log", Json {{"LogLevel", level}, {"Payload", text}});
}

} // namespace vantrel::standin
