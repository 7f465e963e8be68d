#pragma once

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <string>

namespace vantrel::helper {

struct HubConfig {
    std::string coreDigest; // the only core digest /start accepts, as /ping reports it
    std::filesystem::path corePath;
    unsigned short port = 47890;
};

// Binds 127.0.0.1:<port> and serves the control routes on `io` for as long as it runs.
// A port that cannot be bound ends the process: a second service could never serve.
void run_hub(boost::asio::io_context &io, const HubConfig &config);

} // namespace vantrel::helper
