// Stand-in for the proxy core: started with the client's loopback port as its
// only argument, it connects back, answers the link protocol until the client
// closes the link, and runs real local proxy listeners that forward direct.
#include "Core.h"
#include "CoreLink.h"
#include "Note.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <charconv>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

namespace {

bool parsePort(std::string_view text, std::uint16_t &port)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace vantrel::standin;
    std::uint16_t port = 0;
    if (argc != 2 || !parsePort(argv[1], port)) {
        note("usage: DorvikCore <client port 1-65535>");
        return 2;
    }
    note("stand-in core starting, connecting back to 127.0.0.1:" + std::to_string(port));

    boost::asio::io_context io(1);
    CoreLink link(io);
    Core core(io, link);
    bool linkEnded = false;
    boost::asio::co_spawn(io, link.run(port), [&](std::exception_ptr error) {
        linkEnded = true;
        io.stop();
        if (error) {
            std::rethrow_exception(error);
        }
    });
    try {
        io.run();
    } catch (const std::exception &error) {
        // Tell the client why before going away; the link may already be gone.
        note(std::string("internal error: ") + error.what());
        link.sendNow("crash", std::string(error.what()));
        return 1;
    }
    note(linkEnded ? "exiting" : "event loop ended");
    return 0;
}
