#include "Core.h"

#include "Note.h"
#include "RequestData.h"

#include <fstream>
#include <unistd.h>
#include <unordered_map>

namespace vantrel::standin {

Core::Core(boost::asio::io_context &io, CoreLink &link)
    : m_io(io)
    , m_link(link)
{
    m_link.setRequestHandler([this](const std::string &method, const std::string &id, const Json &data) {
        handle(method, id, data);
    });
}

void Core::handle(const std::string &method, const std::string &id, const Json &data)
{
    using Method = void (Core::*)(const Json &, const Reply &);
    static const std::unordered_map<std::string_view, Method> table = {
        {"initClash", &Core::initClash},
        {"getIsInit", &Core::getIsInit},
        {"forceGc", &Core::forceGc},
        {"getMemory", &Core::getMemory},
        {"startLog", &Core::startLog},
        {"stopLog", &Core::stopLog},
    };
    const Reply reply(m_link, method, id);
    const auto found = table.find(method);
    if (found == table.end()) {
        reply.fail("unknown method: " + method);
        return;
    }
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
    if (m_homeDir.empty())
        throw BadRequest("\"home-dir\" is empty");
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
    statm >> size >> resident;
    reply.ok(std::to_string(resident * sysconf(_SC_PAGESIZE)));
}

void Core::startLog(const Json &, const Reply &reply)
{
    m_logging = true;
    reply.ok(true);
}

void Core::stopLog(const Json &, const Reply &reply)
{
    m_logging = false;
    reply.ok(true);
}

} // namespace vantrel::standin
