#pragma once

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

namespace vantrel::helper {

struct HubConfig {
    std::string coreDigest; // the only core digest /start accepts, as /ping reports it
    std::filesystem::path corePath;
    std::filesystem::path clientPath; // the program whose listener the core may serve
    unsigned short port = 47890; // 0: any free port (tests)
    // Each request must be in whole this long after the connection opened or after the
    // previous answer, so a kept-alive connection with nothing to say closes after it too.
    std::chrono::milliseconds requestLimit {5000};
    // Connections at once; beyond it the one that has waited longest for a request is
    // closed, so a new caller is always heard.
    std::size_t connectionLimit = 64;
};

// Binds 127.0.0.1:<port> and serves the control routes on `io` for as long as it runs;
// returns the bound port. A port that cannot be bound ends the process: a second
// service could never serve.
unsigned short runHub(boost::asio::io_context &io, const HubConfig &config);

} // namespace vantrel::helper
