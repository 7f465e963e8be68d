#pragma once

#include "Http.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace vantrel::panel {

// The HTTP/1.1 listener: reads requests with bounded headers and bodies, hands
// each to the handler and writes its answer, holding it back when asked to.
class HttpServer final {
public:
    using Handler = std::function<Response(const Request &)>;
    static constexpr std::size_t kBodyLimit = 64 * 1024;

    HttpServer(boost::asio::io_context &io, const std::string &host, std::uint16_t port, Handler handler);
    std::uint16_t port() const { return m_port; }
    void start();
    void stop();

private:
    boost::asio::awaitable<void> acceptLoop();
    boost::asio::awaitable<void> session(boost::asio::ip::tcp::socket socket);

    boost::asio::io_context &m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::uint16_t m_port = 0;
    Handler m_handler;
};

} // namespace vantrel::panel
