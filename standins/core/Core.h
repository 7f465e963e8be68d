#pragma once

#include "CoreLink.h"
#include "Reply.h"

#include <boost/asio/io_context.hpp>

#include <string>
#include <string_view>

namespace vantrel::standin {

// The core's state and its answer to every request method the client sends.
class Core final {
public:
    Core(boost::asio::io_context &io, CoreLink &link);
    Core(const Core &) = delete;
    Core &operator=(const Core &) = delete;

    void handle(const std::string &method, const std::string &id, const Json &data);

private:
    void initClash(const Json &data, const Reply &reply);
    void getIsInit(const Json &data, const Reply &reply);
    void forceGc(const Json &data, const Reply &reply);
    void getMemory(const Json &data, const Reply &reply);
    void startLog(const Json &data, const Reply &reply);
    void stopLog(const Json &data, const Reply &reply);

    boost::asio::io_context &m_io;
    CoreLink &m_link;
    std::string m_homeDir;
    bool m_logging = false;
};

} // namespace vantrel::standin
