#include "hub/Hub.h"

#include "hub/CoreLauncher.h"
#include "hub/RequestRules.h"
#include "hub/StartParams.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel::helper {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Tcp = asio::ip::tcp;

namespace {

constexpr std::size_t bodyLimit = 64 * 1024;
constexpr std::size_t drainLimit = 1024 * 1024;
constexpr const char *plainUtf8 = "text/plain; charset=utf-8";

class Session;

// The open connections. When they are at their limit a new one makes room by closing
// the one that has waited longest for a request, so callers that connect and say
// nothing cannot keep the service from answering.
class ConnectionTable final {
public:
    explicit ConnectionTable(std::size_t limit)
        : m_limit(limit)
    {
    }

    // False when every connection is busy answering; the newcomer is then turned away.
    bool admit(const std::shared_ptr<Session> &session);
    void leave(Session &session);
    void setWaiting(Session &session, bool waiting);

private:
    std::mutex m_mutex;
    std::list<std::weak_ptr<Session>> m_sessions;
    const std::size_t m_limit;
};

struct HubState {
    HubState(const HubConfig &config, Tcp::acceptor bound)
        : launcher(config.coreDigest, config.corePath, config.clientPath, logRing())
        , port(bound.local_endpoint().port())
        , requestLimit(config.requestLimit)
        , connections(config.connectionLimit)
        , acceptor(std::move(bound))
    {
    }
    CoreLauncher launcher;
    unsigned short port;
    std::chrono::milliseconds requestLimit;
    ConnectionTable connections;
    Tcp::acceptor acceptor;
};

#ifdef _WIN32
// Sockets are inheritable by default on Windows; the core must not keep the
// listener or a client connection open after the service ends.
template <typename Native> void keepFromChildren(Native socket)
{
    // A SOCKET is a kernel handle held in an integer; the handle calls take it as a HANDLE.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    ::SetHandleInformation(reinterpret_cast<HANDLE>(static_cast<SOCKET>(socket)), HANDLE_FLAG_INHERIT, 0);
}
#else
template <typename Native> void keepFromChildren(Native)
{
}
#endif

// One connection: reads a request, answers it, and repeats while the client keeps the
// connection alive.
class Session final : public std::enable_shared_from_this<Session> {
public:
    Session(Tcp::socket socket, std::shared_ptr<HubState> hub)
        : m_stream(std::move(socket))
        , m_hub(std::move(hub))
    {
    }
    ~Session() { m_hub->connections.leave(*this); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void readNext()
    {
        m_hub->connections.setWaiting(*this, true);
        m_stream.expires_after(m_hub->requestLimit);
        m_parser.emplace();
        // The limit is applied once the header is in: a declared length over it must
        // still leave a header to answer from.
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        http::async_read_header(m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](beast::error_code error, std::size_t) { self->onHeader(error); });
    }

    void onHeader(beast::error_code error)
    {
        if (error) {
            // Nothing readable arrived, or the client went away.
            close();
            return;
        }
        const auto declared = m_parser->content_length();
        if (declared && *declared > bodyLimit) {
            onRequest(http::error::body_limit);
            return;
        }
        m_parser->body_limit(bodyLimit);
        if (m_parser->is_done()) {
            onRequest({});
            return;
        }
        http::async_read(m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](
                beast::error_code readError, std::size_t) { self->onRequest(readError); });
    }

    // Ends the connection from outside: it waited longest while another needed room.
    void evict()
    {
        asio::post(m_stream.get_executor(), [self = shared_from_this()] {
            beast::error_code ignored;
            self->m_stream.socket().shutdown(Tcp::socket::shutdown_both, ignored);
            self->m_stream.close();
        });
    }

private:
    friend class ConnectionTable;

    void onRequest(beast::error_code error)
    {
        m_hub->connections.setWaiting(*this, false);
        const auto &request = m_parser->get();
        m_head = request.method() == http::verb::head;
        // A connection whose request was not read whole is out of step: close it.
        respond(answer(request, error), request.keep_alive() && !error);
    }

    http::response<http::string_body> answer(
        const http::request<http::string_body> &request, beast::error_code readError)
    {
        if (isForeignRequest(request, m_hub->port)) {
            return reply(
                http::status::forbidden, "Requests from web pages or for other hosts are not accepted");
        }
        switch (routeOf(toStd(request.target()))) {
        case Route::Ping:
            return reply(http::status::ok, m_hub->launcher.expectedDigest());
        case Route::Start:
            return start(request, readError);
        case Route::Stop:
            return reply(http::status::ok, m_hub->launcher.stopCore());
        case Route::Logs: {
            auto logs = reply(http::status::ok, logRing().readLogs());
            logs.set(http::field::content_type, "text/plain");
            return logs;
        }
        case Route::None:
            break;
        }
        http::response<http::string_body> notFound {http::status::not_found, 11};
        return notFound;
    }

    http::response<http::string_body> start(
        const http::request<http::string_body> &request, beast::error_code readError)
    {
        if (!acceptsContentType(request)) {
            return reply(http::status::unsupported_media_type, "The request's content-type is not supported");
        }
        if (readError == http::error::body_limit) {
            return reply(http::status::payload_too_large,
                "Request body read error: the body is larger than " + std::to_string(bodyLimit) + " bytes");
        }
        if (readError) {
            return reply(http::status::bad_request, "Request body read error: " + readError.message());
        }
        auto params = parseStartParams(request.body());
        if (const auto *error = std::get_if<std::string>(&params)) {
            return reply(http::status::bad_request, "Request body deserialize error: " + *error);
        }
        // Hashing, stopping and starting block this worker until done; the client waits
        // for the answer anyway and the other workers keep serving.
        return reply(http::status::ok, m_hub->launcher.startCore(std::get<StartParams>(params)));
    }

    static http::response<http::string_body> reply(http::status status, std::string body)
    {
        http::response<http::string_body> response {status, 11};
        response.set(http::field::content_type, plainUtf8);
        response.body() = std::move(body);
        return response;
    }

    void respond(http::response<http::string_body> response, bool keepAlive)
    {
        response.keep_alive(keepAlive);
        response.prepare_payload();
        if (m_head) {
            // A HEAD answer carries the length of the body it leaves out.
            m_headResponse.emplace(std::move(response.base()));
            write(*m_headResponse, keepAlive);
            return;
        }
        m_response = std::move(response);
        write(m_response, keepAlive);
    }

    template <typename Message> void write(Message &message, bool keepAlive)
    {
        m_stream.expires_after(m_hub->requestLimit);
        http::async_write(
            m_stream, message, [self = shared_from_this(), keepAlive](beast::error_code error, std::size_t) {
                self->onWritten(error, keepAlive);
            });
    }

    void onWritten(beast::error_code error, bool keepAlive)
    {
        if (error || !keepAlive) {
            close();
            return;
        }
        readNext();
    }

    // Closing with unread request bytes would reset the connection and could destroy
    // the answer before the client reads it, so what is left is read and dropped first,
    // within bounds.
    void close()
    {
        m_hub->connections.setWaiting(*this, true);
        beast::error_code ignored;
        m_stream.socket().shutdown(Tcp::socket::shutdown_send, ignored);
        m_stream.expires_after(std::chrono::seconds(2));
        drain(0);
    }

    void drain(std::size_t total)
    {
        if (total > drainLimit) {
            return;
        }
        m_stream.async_read_some(asio::buffer(m_scratch),
            [self = shared_from_this(), total](beast::error_code error, std::size_t got) {
                if (!error) {
                    self->drain(total + got);
                }
            });
    }

    beast::tcp_stream m_stream;
    std::shared_ptr<HubState> m_hub;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    http::response<http::string_body> m_response;
    std::optional<http::response<http::empty_body>> m_headResponse;
    std::array<char, 4096> m_scratch {};
    bool m_head = false;
    // Guarded by the connection table's lock.
    std::list<std::weak_ptr<Session>>::iterator m_entry;
    bool m_listed = false;
    bool m_waiting = false;
    std::chrono::steady_clock::time_point m_waitingSince;
};

bool ConnectionTable::admit(const std::shared_ptr<Session> &session)
{
    std::shared_ptr<Session> evicted;
    {
        const std::lock_guard lock(m_mutex);
        if (m_sessions.size() >= m_limit) {
            for (const auto &entry : m_sessions) {
                auto candidate = entry.lock();
                if (candidate && candidate->m_waiting
                    && (!evicted || candidate->m_waitingSince < evicted->m_waitingSince)) {
                    evicted = std::move(candidate);
                }
            }
            if (!evicted) {
                return false;
            }
            m_sessions.erase(evicted->m_entry);
            evicted->m_listed = false;
            evicted->m_waiting = false;
        }
        session->m_entry = m_sessions.insert(m_sessions.end(), session);
        session->m_listed = true;
    }
    if (evicted) {
        evicted->evict();
    }
    return true;
}

void ConnectionTable::leave(Session &session)
{
    const std::lock_guard lock(m_mutex);
    if (session.m_listed) {
        m_sessions.erase(session.m_entry);
    }
    session.m_listed = false;
}

void ConnectionTable::setWaiting(Session &session, bool waiting)
{
    const std::lock_guard lock(m_mutex);
    if (waiting && !session.m_waiting) {
        session.m_waitingSince = std::chrono::steady_clock::now();
    }
    session.m_waiting = waiting;
}

void acceptNext(const std::shared_ptr<HubState> &hub)
{
    hub->acceptor.async_accept(
        asio::make_strand(hub->acceptor.get_executor()), [hub](beast::error_code error, Tcp::socket socket) {
            if (!error) {
                keepFromChildren(socket.native_handle());
                beast::error_code ignored;
                socket.set_option(Tcp::no_delay(true), ignored);
                auto session = std::make_shared<Session>(std::move(socket), hub);
                if (hub->connections.admit(session)) {
                    session->readNext();
                }
            }
            acceptNext(hub);
        });
}

[[noreturn]] void failBinding(unsigned short port, const beast::error_code &error)
{
    std::fprintf(
        stderr, "error binding to 127.0.0.1:%u: %s\n", static_cast<unsigned>(port), error.message().c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

unsigned short runHub(asio::io_context &io, const HubConfig &config)
{
    const Tcp::endpoint endpoint(asio::ip::address_v4::loopback(), config.port);
    Tcp::acceptor acceptor(io);
    beast::error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (!error) {
        keepFromChildren(acceptor.native_handle());
#ifndef _WIN32
        // Lets a restarted service bind while old connections linger in TIME_WAIT; on
        // Windows the same option would let another program share the port.
        acceptor.set_option(Tcp::acceptor::reuse_address(true), error);
#endif
    }
    if (!error) {
        acceptor.bind(endpoint, error);
    }
    if (!error) {
        acceptor.listen(128, error);
    }
    if (error) {
        failBinding(config.port, error);
    }
    auto hub = std::make_shared<HubState>(config, std::move(acceptor));
    acceptNext(hub);
    return hub->port;
}

} // namespace vantrel::helper
