/*
 * Opens a set of TCP listeners as one unit and starts a ProxySession for each client that
 * connects. The open call prepares all acceptors first and only then spawns one accept loop per
 * listener; close shuts the acceptors and moves them to m_retired, from which each loop erases its
 * own entry as it ends. A spawned session is owned by its own coroutine, so closing the listeners
 * leaves running connections alone.
 */
#include "ProxyServer.h"

#include "Note.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vantrel::standin {

namespace asio = boost::asio;
using asio::ip::tcp;

ProxyServer::ProxyServer(asio::io_context &io, SessionHost &host, std::shared_ptr<Connections> connections)
    : m_io(io)
    , m_host(host)
    , m_connections(std::move(connections))
{
}

ProxyServer::~ProxyServer()
{
    close();
}

std::string ProxyServer::open(const std::vector<ListenerSpec> &wantedListeners, bool allowLan)
{
    // The comparison covers order too, so the same listeners in another order are reopened.
    if (listening() && wantedListeners == m_wantedListeners && allowLan == m_allowLan) {
        return {};
    }
    // The old acceptors go first, since a new one may want a port they still hold.
    close();
    // Loopback only unless the user lets other machines in.
    const auto address = allowLan ? asio::ip::address(asio::ip::address_v4::any())
                                  : asio::ip::address(asio::ip::address_v4::loopback());
    for (const auto &wanted : wantedListeners) {
        auto listener = std::make_unique<Listener>(Listener {wanted, tcp::acceptor(m_io)});
        boost::system::error_code ec;
        const tcp::endpoint endpoint(address, wanted.port);
        listener->acceptor.open(endpoint.protocol(), ec);
        if (!ec) {
            // Has to come before bind, which is where address reuse takes effect.
            listener->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        }
        if (!ec) {
            listener->acceptor.bind(endpoint, ec);
        }
        if (!ec) {
            listener->acceptor.listen(asio::socket_base::max_listen_connections, ec);
        }
        if (ec) {
            close();
            return "cannot listen on " + endpoint.address().to_string() + ":" + std::to_string(wanted.port)
                + ": " + ec.message();
        }
        m_listeners.push_back(std::move(listener));
    }
    // Loops start once all ports are open, so none has to be undone when a later port fails. They
    // keep a reference to the Listener, which stays put because the vectors hold pointers.
    for (const auto &listener : m_listeners) {
        asio::co_spawn(m_io, accept(*listener), rethrowEscaped);
    }
    m_wantedListeners = wantedListeners;
    m_allowLan = allowLan;
    return {};
}

void ProxyServer::close()
{
    for (const auto &listener : m_listeners) {
        boost::system::error_code ec;
        listener->acceptor.close(ec);
    }
    // The accept loops still hold their listener until their cancelled
    // accept comes back, so the objects are handed to those loops to free.
    m_retired.insert(m_retired.end(), std::make_move_iterator(m_listeners.begin()),
        std::make_move_iterator(m_listeners.end()));
    m_listeners.clear();
    m_wantedListeners.clear();
}

asio::awaitable<void> ProxyServer::accept(Listener &listener)
{
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket
            = co_await listener.acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            // An accept started on an already closed acceptor reports an error other than
            // operation_aborted, hence the second test.
            if (ec == asio::error::operation_aborted || !listener.acceptor.is_open()) {
                break;
            }
            continue; // a failed accept (out of descriptors) must not end the listener
        }
        socket.set_option(tcp::no_delay(true), ec);
        auto session = std::make_shared<ProxySession>(
            std::move(socket), listener.wanted.inbound, m_host, m_connections);
        asio::co_spawn(m_io, ProxySession::run(std::move(session)), rethrowEscaped);
    }
    // Frees the listener this loop refers to, so nothing may touch it afterwards.
    std::erase_if(m_retired, [&](const std::unique_ptr<Listener> &item) { return item.get() == &listener; });
}

} // namespace vantrel::standin
