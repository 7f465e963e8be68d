#pragma once

#include "Connections.h"
#include "ProxySession.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>
#include <vector>

namespace vantrel::standin {

struct ListenerSpec {
    Inbound inbound = Inbound::Mixed;
    std::uint16_t port = 0;
    bool operator==(const ListenerSpec &) const = default;
};

// The inbound listeners the configuration names, opened together.
class ProxyServer final {
public:
    ProxyServer(boost::asio::io_context &io, SessionHost &host, std::shared_ptr<Connections> connections);
    ~ProxyServer();
    ProxyServer(const ProxyServer &) = delete;
    ProxyServer &operator=(const ProxyServer &) = delete;

    // Opens exactly these listeners; listeners already open as asked stay
    // untouched. On failure none is left open and the error is returned.
    std::string open(const std::vector<ListenerSpec> &wantedListeners, bool allowLan);
    void close();
    bool listening() const { return !m_listeners.empty(); }

private:
    struct Listener {
        ListenerSpec wanted;
        boost::asio::ip::tcp::acceptor acceptor;
    };

    boost::asio::awaitable<void> accept(Listener &listener);

    boost::asio::io_context &m_io;
    SessionHost &m_host;
    std::shared_ptr<Connections> m_connections;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    std::vector<std::unique_ptr<Listener>> m_retired;
    std::vector<ListenerSpec> m_wantedListeners;
    bool m_allowLan = false;
};

} // namespace vantrel::standin
