#pragma once

#include "Connections.h"
#include "Profile.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace vantrel::standin {

enum class Inbound { Mixed, Socks, Http };

// What a session asks of the core while it opens a connection.
class SessionHost {
public:
    virtual ~SessionHost() = default;
    virtual Route routeFor(const std::string &host, std::uint16_t port) = 0;
    virtual void opened(Connections::Key key) = 0;
    virtual void log(std::string_view level, const std::string &text) = 0;
};

// One inbound client connection: reads a SOCKS5 or HTTP proxy request, opens
// the destination directly, and copies bytes both ways while counting them.
class ProxySession final : public std::enable_shared_from_this<ProxySession> {
public:
    ProxySession(boost::asio::ip::tcp::socket client, Inbound inbound, SessionHost &host,
        std::shared_ptr<Connections> connections);
    ~ProxySession();
    ProxySession(const ProxySession &) = delete;
    ProxySession &operator=(const ProxySession &) = delete;

    static boost::asio::awaitable<void> run(std::shared_ptr<ProxySession> self);
    void close();

private:
    struct Request {
        std::string host;
        std::uint16_t port = 0;
        bool socks = false;
        bool connect = false; // a tunnel; else a plain HTTP request to forward
        std::string forward; // bytes for the destination once it is open
    };

    boost::asio::awaitable<bool> fill(std::size_t size);
    boost::asio::awaitable<bool> readSocks(Request &request);
    boost::asio::awaitable<bool> readHttp(Request &request);
    boost::asio::awaitable<bool> dial(const Request &request);
    boost::asio::awaitable<void> refuse(
        const Request &request, unsigned char socksCode, std::string_view httpStatus);
    boost::asio::awaitable<void> pump(bool upload);

    boost::asio::ip::tcp::socket m_client;
    boost::asio::ip::tcp::socket m_remote;
    boost::asio::ip::tcp::resolver m_resolver;
    boost::asio::steady_timer m_timer;
    Inbound m_inbound;
    SessionHost &m_host;
    std::shared_ptr<Connections> m_connections;
    Connections::Key m_key = 0;
    std::string m_in;
};

} // namespace vantrel::standin
