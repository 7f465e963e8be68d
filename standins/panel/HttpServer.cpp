/*
 * Serves HTTP/1.1 over coroutines on one io_context. acceptLoop takes connections and starts a
 * session for each, and a session reads a request, passes it to the handler, waits if the answer
 * asks for it, writes the answer and repeats while the connection is kept alive. The handler runs
 * inline in the session, so a slow handler occupies the thread running it. The coroutines use the
 * server's members, so the server must outlive them.
 */
#include <utility>

#include "HttpServer.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cctype>
#include <cstdio>
#include <limits>

namespace vantrel::panel {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Tcp = asio::ip::tcp;

namespace {

// A quiet client loses its connection after this long; a held-back answer is
// given up after the stall bound.
constexpr auto kIdleLimit = std::chrono::seconds(30);
constexpr auto kStallLimit = std::chrono::minutes(5);

// The message is placed into the JSON text unescaped, so it must contain no quotes, backslashes or
// control characters.
Response jsonError(int status, const std::string &message)
{
    Response response;
    response.status = status;
    response.header("Content-Type", "application/json");
    response.body = R"({"message":")" + message + R"("})";
    return response;
}

Request toRequest(const http::request<http::string_body> &message, const Tcp::socket &socket)
{
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    const auto question = request.target.find('?');
    // The target is split before decoding, so an escaped question mark ("%3F") stays part of the
    // path. A plus sign is kept in the path but means a space in the query.
    request.path = percentDecode(std::string_view(request.target).substr(0, question), false);
    if (question != std::string::npos) {
        request.query = parseUrlEncoded(std::string_view(request.target).substr(question + 1));
    }
    for (const auto &field : message) {
        std::string name(field.name_string());
        for (char &c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // When a header is repeated, the last value replaces the earlier ones.
        request.headers[name] = std::string(field.value());
    }
    request.body = message.body();
    boost::system::error_code ec;
    // The client may already have gone, so the lookup must not throw. The peer is then empty,
    // which the panel does not count as loopback.
    const auto remote = socket.remote_endpoint(ec);
    request.peer = ec ? std::string() : remote.address().to_string();
    return request;
}

} // namespace

// Listening begins here, so clients can connect and queue before start() is called. A bad address
// or a port in use throws.
HttpServer::HttpServer(asio::io_context &io, const std::string &host, std::uint16_t port, Handler handler)
    : m_io(io)
    , m_acceptor(io)
    , m_handler(std::move(handler))
{
    const Tcp::endpoint endpoint(asio::ip::make_address(host), port);
    m_acceptor.open(endpoint.protocol());
    // Must be set before bind to have an effect; it lets a restarted server take its port again
    // while old connections linger.
    m_acceptor.set_option(Tcp::acceptor::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
    // Read back from the socket because port 0 lets the system choose one.
    m_port = m_acceptor.local_endpoint().port();
}

// Only schedules the loop; nothing is accepted until the io_context runs.
void HttpServer::start()
{
    asio::co_spawn(m_io, acceptLoop(), asio::detached);
}

// Closing the acceptor ends the pending accept and so the loop. Sessions already open carry on
// until they finish by themselves.
void HttpServer::stop()
{
    boost::system::error_code ignored;
    m_acceptor.close(ignored);
}

asio::awaitable<void> HttpServer::acceptLoop()
{
    for (;;) {
        boost::system::error_code ec;
        Tcp::socket socket = co_await m_acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        if (ec == asio::error::operation_aborted || !m_acceptor.is_open()) {
            co_return;
        }
        // Other errors concern a single connection attempt, so the loop goes on to the next.
        if (ec) {
            continue;
        }
        socket.set_option(Tcp::no_delay(true), ec);
        asio::co_spawn(m_io, session(std::move(socket)), asio::detached);
    }
}

asio::awaitable<void> HttpServer::session(Tcp::socket socket)
{
    beast::tcp_stream stream(std::move(socket));
    // Lives across requests because a read may already have taken in the start of the next one; a
    // buffer per request would lose those bytes.
    beast::flat_buffer buffer;
    for (;;) {
        boost::system::error_code ec;
        http::request_parser<http::string_body> parser;
        parser.header_limit(16 * 1024);
        // The limit is lifted for the header stage only. Otherwise a large declared length would
        // fail the header read and be answered as malformed with 400 instead of 413.
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        stream.expires_after(kIdleLimit);
        co_await http::async_read_header(
            stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        // The client closed or fell silent, so there is nobody to answer.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::eof
            || ec == asio::error::connection_reset || ec == asio::error::operation_aborted) {
            co_return;
        }
        Response response;
        bool keepAlive = false;
        bool head = false;
        if (ec) {
            response = jsonError(400, "Malformed request");
        } else if (const auto declared = parser.content_length(); declared && *declared > kBodyLimit) {
            response = jsonError(413, "请求体过大");
        } else {
            // Needed for chunked bodies, which declare no length: they pass the check above and
            // are stopped while being read.
            parser.body_limit(kBodyLimit);
            if (!parser.is_done() && beast::iequals(parser.get()[http::field::expect], "100-continue")) {
                // Clients that ask first send the body only after this.
                http::response<http::empty_body> goOn {http::status::continue_, 11};
                co_await http::async_write(stream, goOn, asio::redirect_error(asio::use_awaitable, ec));
                if (ec) {
                    co_return;
                }
            }
            if (!parser.is_done()) {
                co_await http::async_read(
                    stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
            }
            if (ec == http::error::body_limit) {
                response = jsonError(413, "请求体过大");
            } else if (ec) {
                co_return;
            } else {
                // Set only once the whole request has been read. The refusals above leave it
                // false, because unread body bytes would be taken for the next request.
                keepAlive = parser.get().keep_alive();
                head = parser.get().method() == http::verb::head;
                try {
                    response = m_handler(toRequest(parser.get(), stream.socket()));
                } catch (const std::exception &error) {
                    std::fprintf(stderr, "[PanelStandin] internal error: %s\n", error.what());
                    response = jsonError(500, "服务器内部错误");
                }
            }
        }

        // A stall wins over a delay. The wait uses its own timer, and the stream's deadline is
        // lifted so that the idle limit does not interfere.
        if (response.stall || response.delay.count() > 0) {
            asio::steady_timer timer(m_io);
            timer.expires_after(response.stall
                    ? std::chrono::duration_cast<std::chrono::milliseconds>(kStallLimit)
                    : response.delay);
            stream.expires_never();
            co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            if (response.stall) {
                co_return;
            }
        }

        http::response<http::string_body> message {static_cast<http::status>(response.status), 11};
        for (auto &[name, value] : response.headers) {
            // set replaces a field of the same name, so of two equal headers only the last is
            // sent.
            message.set(name, value);
        }
        message.body() = std::move(response.body);
        message.keep_alive(keepAlive);
        message.prepare_payload();
        if (head) {
            // A HEAD answer names the length of the body it leaves out.
            const auto length = message.body().size();
            // Done after prepare_payload, which would otherwise have declared a length of 0.
            message.body().clear();
            message.content_length(length);
        }
        stream.expires_after(kIdleLimit);
        co_await http::async_write(stream, message, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            co_return;
        }
        if (!keepAlive) {
            // Unread request bytes would turn the close into a reset that can
            // destroy the answer before the client reads it.
            stream.socket().shutdown(Tcp::socket::shutdown_send, ec);
            char sink[4096];
            // Set once for the whole loop, so draining ends after two seconds in total, after
            // about 1 MiB, or when the client closes.
            stream.expires_after(std::chrono::seconds(2));
            std::size_t drained = 0;
            while (!ec && drained < 1024 * 1024) {
                drained += co_await stream.async_read_some(
                    asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
            }
            co_return;
        }
    }
}

} // namespace vantrel::panel
