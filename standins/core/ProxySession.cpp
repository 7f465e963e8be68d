/*
 * Carries one client connection from its first byte to its end. The first byte tells SOCKS5 from
 * HTTP; the matching reader turns the bytes gathered in m_in into a Request, the session is
 * entered in the connection table, the destination is dialled, and two pump coroutines then copy
 * bytes both ways. One timer serves first the handshake and then the dial. The running coroutines
 * own the session through shared pointers, while timers and the table's callback hold weak ones,
 * so the session is destroyed, and its table entry removed, once the last coroutine ends.
 */
#include "ProxySession.h"

#include "Note.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <sstream>

namespace vantrel::standin {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// A client that opens a connection and never finishes its request must not
// hold a session for ever; nor may a request head grow without bound.
constexpr auto kHandshakeTimeout = std::chrono::seconds(30);
// Covers name lookup and connecting together, not each of them.
constexpr auto kDialTimeout = std::chrono::seconds(10);
// Tested before each read, so the buffer can pass it by up to one 4096-byte chunk.
constexpr std::size_t kMaxHead = 64 * 1024;

// The sizes are compared first because std::equal is given no end for b. The casts are needed
// because tolower is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Splits "host:port" or "[v6]:port"; a missing or empty port gives defaultPort. For "[::1]:8080"
// the bracket closes at index 4, so the host is the three characters from index 1, "::1", and the
// port text starts at index 6. The host may already be overwritten when the result is false.
bool parseAuthority(
    std::string_view authority, std::uint16_t defaultPort, std::string &host, std::uint16_t &port)
{
    std::string_view portText;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                return false;
            }
            portText = authority.substr(close + 2);
        }
    } else {
        const auto colon = authority.rfind(':');
        // Without a colon the position is npos, and substr then takes the whole text as the host.
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
        }
    }
    port = defaultPort;
    if (!portText.empty()) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // The number must use up the whole text, so "80x" fails. Parsing into a wider type lets
        // 65536 be rejected here instead of wrapping to 0.
        if (ec != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535) {
            return false;
        }
        port = static_cast<std::uint16_t>(value);
    }
    return !host.empty() && port != 0;
}

// The destination is reported either as an IP or as a host name, with the other field left empty;
// make_address serves only to tell which. Ports are written as text.
Json metadataFor(const tcp::endpoint &source, const std::string &host, std::uint16_t port)
{
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    const bool literal = !ec;
    Json metadata;
    metadata["uid"] = 0;
    metadata["network"] = "tcp";
    metadata["sourceIP"] = source.address().to_string();
    metadata["sourcePort"] = std::to_string(source.port());
    metadata["destinationIP"] = literal ? host : std::string();
    metadata["destinationPort"] = std::to_string(port);
    metadata["host"] = literal ? std::string() : host;
    metadata["dnsMode"] = "normal";
    metadata["process"] = "";
    metadata["processPath"] = "";
    metadata["remoteDestination"] = "";
    metadata["sourceGeoIP"] = Json::array();
    metadata["destinationGeoIP"] = Json::array();
    metadata["destinationIPASN"] = "";
    metadata["sourceIPASN"] = "";
    metadata["specialRules"] = "";
    metadata["specialProxy"] = "";
    return metadata;
}

// Chains are stored with the outgoing proxy first and printed in reverse, each further name nested
// in brackets: {"A", "Auto", "Select"} becomes "Select[Auto[A]]", with one closing bracket for
// each name after the first.
std::string describe(const Route &route)
{
    std::string text = route.rule.empty() ? std::string("no rule") : route.rule;
    if (!route.payload.empty()) {
        text += "(" + route.payload + ")";
    }
    text += " using ";
    for (auto it = route.chains.rbegin(); it != route.chains.rend(); ++it) {
        text += (it == route.chains.rbegin() ? "" : "[") + *it;
    }
    for (std::size_t i = 1; i < route.chains.size(); ++i) {
        text += "]";
    }
    return text;
}

} // namespace

// The other members take their executor from m_client, not from the moved-from parameter, so
// m_client must be declared before them.
ProxySession::ProxySession(
    tcp::socket client, Inbound inbound, SessionHost &host, std::shared_ptr<Connections> connections)
    : m_client(std::move(client))
    , m_remote(m_client.get_executor())
    , m_resolver(m_client.get_executor())
    , m_timer(m_client.get_executor())
    , m_inbound(inbound)
    , m_host(host)
    , m_connections(std::move(connections))
{
}

ProxySession::~ProxySession()
{
    // A zero key means the session ended before it was registered.
    if (m_key != 0) {
        m_connections->remove(m_key);
    }
}

// Closing the sockets makes pending reads and writes fail, which is how the coroutines are told to
// stop; the object itself goes when they let go of it. Errors are dropped, so a second call does
// no harm.
void ProxySession::close()
{
    boost::system::error_code ec;
    m_client.close(ec);
    m_remote.close(ec);
}

// Reads until m_in holds at least the given number of bytes, counting those already there. A read
// may bring more than asked for; the surplus stays in m_in for the next parsing step. False means
// the client closed or the read failed.
asio::awaitable<bool> ProxySession::fill(std::size_t size)
{
    char chunk[4096];
    while (m_in.size() < size) {
        boost::system::error_code ec;
        const std::size_t n = co_await m_client.async_read_some(
            asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            co_return false;
        }
        m_in.append(chunk, n);
    }
    co_return true;
}

// Static and given the shared pointer by value, so that the coroutine frame itself keeps the
// session alive across each suspension.
asio::awaitable<void> ProxySession::run(std::shared_ptr<ProxySession> self)
{
    boost::system::error_code ec;
    const auto source = self->m_client.remote_endpoint(ec);
    if (ec) {
        co_return;
    }
    self->m_timer.expires_after(kHandshakeTimeout);
    // A strong pointer here would keep a finished session until the timer fired. When dial sets
    // the timer anew, this wait completes with an error and must not close anything.
    self->m_timer.async_wait(
        [weak = std::weak_ptr<ProxySession>(self)](boost::system::error_code timerError) {
            if (auto session = weak.lock(); session && !timerError) {
                session->close();
            }
        });

    Request request;
    if (!co_await self->fill(1)) {
        co_return;
    }
    // Byte 5 is the SOCKS version and cannot begin an HTTP method. It is only looked at, not
    // removed, because both readers parse from the start of m_in.
    const bool socks = static_cast<unsigned char>(self->m_in[0]) == 5;
    if (socks ? self->m_inbound == Inbound::Http : self->m_inbound == Inbound::Socks) {
        co_return; // this listener does not speak that protocol
    }
    if (!(socks ? co_await self->readSocks(request) : co_await self->readHttp(request))) {
        co_return;
    }

    const Route route = self->m_host.routeFor(request.host, request.port);
    const auto weak = std::weak_ptr<ProxySession>(self);
    // Registered before dialling, so a connection still being set up is listed as well. The
    // callback is weak because a strong one held by the table would keep alive the very session
    // whose destructor removes the entry.
    self->m_key = self->m_connections->add(metadataFor(source, request.host, request.port), route, [weak] {
        if (auto session = weak.lock()) {
            session->close();
        }
    });
    self->m_host.opened(self->m_key);
    self->m_host.log("info",
        "[TCP] " + source.address().to_string() + ":" + std::to_string(source.port()) + " --> " + request.host
            + ":" + std::to_string(request.port) + " match " + describe(route));
    // SOCKS code 5 is "connection refused"; refuse picks the form that fits the client's protocol
    // and closes the session.
    if (!co_await self->dial(request)) {
        co_await self->refuse(request, 0x05, "502 Bad Gateway");
        co_return;
    }
    self->m_timer.cancel();

    const auto remote = self->m_remote.remote_endpoint(ec);
    self->m_connections->setRemote(self->m_key, ec ? std::string() : remote.address().to_string());
    std::string reply;
    // This has to be tested before connect, which readSocks sets too. The explicit length of 10 is
    // needed because the literal would otherwise end at its first zero byte.
    if (request.socks) {
        // The bound address is not meaningful to a client on loopback; zeros are allowed.
        reply.assign("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    } else if (request.connect) {
        reply = "HTTP/1.1 200 Connection established\r\n\r\n";
    }
    // A plain HTTP request gets no reply here, since the server's own response answers it. In that
    // case ec still holds the result of remote_endpoint, and a failure there leads to the close
    // below.
    if (!reply.empty()) {
        co_await asio::async_write(
            self->m_client, asio::buffer(reply), asio::redirect_error(asio::use_awaitable, ec));
    }
    // These bytes were taken off the client socket during parsing, or rewritten from it, and must
    // reach the server before the upload pump sends anything later.
    if (!ec && !request.forward.empty()) {
        co_await asio::async_write(
            self->m_remote, asio::buffer(request.forward), asio::redirect_error(asio::use_awaitable, ec));
        if (!ec) {
            self->m_connections->count(self->m_key, request.forward.size(), 0);
        }
    }
    if (ec) {
        self->close();
        co_return;
    }
    // Upload gets a coroutine of its own while download runs in this one. The lambda's copy of
    // self keeps the session alive for the upload, because pump itself holds only a plain this.
    asio::co_spawn(
        self->m_client.get_executor(), [self]() { return self->pump(true); }, rethrowEscaped);
    co_await self->pump(false);
}

// Handles the greeting and then the request, erasing each from m_in once it is parsed. The socks
// flag is set first so that a refusal goes out in SOCKS form. The second fill may read m_in[1]
// because the first has made sure it exists.
asio::awaitable<bool> ProxySession::readSocks(Request &request)
{
    request.socks = true;
    // Greeting: version, method count, methods. Only "no authentication" is offered.
    if (!co_await fill(2) || !co_await fill(2 + static_cast<unsigned char>(m_in[1]))) {
        co_return false;
    }
    // For the greeting 05 02 00 02 this is the two bytes 00 02, which include "no authentication",
    // and four bytes are erased below. The view points into m_in and must not be read after that
    // erase.
    const auto methods = std::string_view(m_in).substr(2, static_cast<unsigned char>(m_in[1]));
    const bool noAuth = methods.find('\0') != std::string_view::npos;
    boost::system::error_code ec;
    // 0xFF tells the client that none of its methods is acceptable; it is sent before the session
    // gives up.
    const char choice[2] = {5, static_cast<char>(noAuth ? 0x00 : 0xFF)};
    co_await asio::async_write(m_client, asio::buffer(choice), asio::redirect_error(asio::use_awaitable, ec));
    m_in.erase(0, 2 + methods.size());
    if (ec || !noAuth) {
        co_return false;
    }

    // Request: version, command, reserved, address type, address, port.
    if (!co_await fill(5)) {
        co_return false;
    }
    const auto command = static_cast<unsigned char>(m_in[1]);
    const auto type = static_cast<unsigned char>(m_in[3]);
    // Five bytes are enough to work out the full length, since the fifth is the length byte of a
    // domain name. That byte is counted in: "example.com" gives 1 + 11 = 12, and a request of 4 +
    // 12 + 2 = 18 bytes. Zero marks an unknown type.
    std::size_t addressSize = type == 1 ? 4
        : type == 4                     ? 16
        : type == 3                     ? 1 + static_cast<unsigned char>(m_in[4])
                                        : 0;
    if (m_in[0] != 5 || addressSize == 0) {
        co_await refuse(request, 0x08, {});
        co_return false;
    }
    if (!co_await fill(4 + addressSize + 2)) {
        co_return false;
    }
    // Taken only after the last fill, because appending to m_in may move its storage.
    const auto *bytes = reinterpret_cast<const unsigned char *>(m_in.data());
    if (type == 1) {
        asio::ip::address_v4::bytes_type v4;
        std::copy_n(bytes + 4, 4, v4.begin());
        request.host = asio::ip::address_v4(v4).to_string();
    } else if (type == 4) {
        asio::ip::address_v6::bytes_type v6;
        std::copy_n(bytes + 4, 16, v6.begin());
        request.host = asio::ip::address_v6(v6).to_string();
    } else {
        request.host = m_in.substr(5, addressSize - 1);
    }
    // The port is in network byte order: 01 BB gives 256 + 187 = 443.
    request.port = static_cast<std::uint16_t>(bytes[4 + addressSize] << 8 | bytes[5 + addressSize]);
    m_in.erase(0, 4 + addressSize + 2);
    if (command != 1) {
        co_await refuse(request, 0x07, {}); // only CONNECT; no BIND or UDP
        co_return false;
    }
    request.connect = true;
    // Whatever the client sent after its request, without waiting for the reply, already belongs
    // to the tunnel.
    request.forward = std::move(m_in);
    co_return !request.host.empty() && request.port != 0;
}

// Collects the head up to its blank line, then either notes the target of a CONNECT or rewrites an
// absolute-form request into the form an origin server expects. Bytes read past the head go into
// forward in both cases.
asio::awaitable<bool> ProxySession::readHttp(Request &request)
{
    std::size_t end = std::string::npos;
    // The whole buffer is searched again after each read, so a terminator split between two reads
    // is still found.
    while ((end = m_in.find("\r\n\r\n")) == std::string::npos) {
        // Asking for one byte more than is there forces a read, which takes whatever has arrived.
        if (m_in.size() > kMaxHead || !co_await fill(m_in.size() + 1)) {
            co_return false;
        }
    }
    // Keeps the last header's own line ending but not the blank line, so the loop below sees
    // header lines alone.
    std::istringstream head(m_in.substr(0, end + 2));
    std::string rest = m_in.substr(end + 4);
    std::string line;
    std::getline(head, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    std::istringstream requestLine(line);
    std::string method, target, version;
    requestLine >> method >> target >> version;

    if (method == "CONNECT") {
        request.connect = true;
        if (!parseAuthority(target, 443, request.host, request.port)) {
            co_await refuse(request, 0, "400 Bad Request");
            co_return false;
        }
        request.forward = std::move(rest);
        co_return true;
    }
    // A proxy only takes absolute-form targets; https ones arrive as CONNECT.
    if (target.size() < 7 || !iequals(std::string_view(target).substr(0, 7), "http://") || version.empty()) {
        co_await refuse(request, 0, "400 Bad Request");
        co_return false;
    }
    const auto pathStart = target.find_first_of("/?", 7);
    const std::string authority
        = target.substr(7, pathStart == std::string::npos ? std::string::npos : pathStart - 7);
    std::string path = pathStart == std::string::npos ? std::string("/") : target.substr(pathStart);
    if (path.front() == '?') {
        path.insert(0, "/");
    }
    if (!parseAuthority(authority, 80, request.host, request.port)) {
        co_await refuse(request, 0, "400 Bad Request");
        co_return false;
    }
    // The connection is bound to one destination, so the client must not
    // reuse it for another host: it is closed after this exchange.
    std::string forward = method + " " + path + " " + version + "\r\n";
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto colon = line.find(':');
        const std::string_view name = std::string_view(line).substr(0, colon);
        // These headers concern only the hop between client and proxy; the close added after the
        // loop replaces the client's Connection header. A line without a colon is compared whole
        // and passed on if it matches none.
        if (line.empty() || iequals(name, "Proxy-Connection") || iequals(name, "Proxy-Authorization")
            || iequals(name, "Connection") || iequals(name, "Keep-Alive")) {
            continue;
        }
        forward += line + "\r\n";
    }
    forward += "Connection: close\r\n\r\n";
    // The rest is the start of the request body, if any was read along with the head; the upload
    // pump brings what follows.
    request.forward = forward + rest;
    co_return true;
}

// Resolves the host and connects m_remote under a single deadline. Setting the timer also cancels
// the handshake wait, so that limit no longer applies from here on.
asio::awaitable<bool> ProxySession::dial(const Request &request)
{
    boost::system::error_code ec;
    m_timer.expires_after(kDialTimeout);
    m_timer.async_wait([weak = weak_from_this()](boost::system::error_code timerError) {
        if (timerError) {
            return;
        }
        if (auto session = weak.lock()) {
            // The callback does not know which stage is running, so it stops both: the cancel ends
            // a lookup, the close ends a connect.
            session->m_resolver.cancel();
            boost::system::error_code ignored;
            session->m_remote.close(ignored);
        }
    });
    const auto endpoints = co_await m_resolver.async_resolve(
        request.host, std::to_string(request.port), asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) {
        // Tries the resolved addresses in turn until one connects; ec reports a failure only when
        // none did.
        co_await asio::async_connect(m_remote, endpoints, asio::redirect_error(asio::use_awaitable, ec));
    }
    // Cancelled on success and failure alike, since a timer left running would later close a
    // working connection.
    m_timer.cancel();
    if (ec) {
        m_host.log("warning",
            "[TCP] dial " + request.host + ":" + std::to_string(request.port) + " failed: " + ec.message());
        co_return false;
    }
    m_remote.set_option(tcp::no_delay(true), ec);
    co_return true;
}

// Sends a failure reply in the client's protocol and closes both sockets. The socks flag decides
// which of the two codes is used; callers pass a placeholder for the other. A failed write needs
// no handling because the close follows anyway.
asio::awaitable<void> ProxySession::refuse(
    const Request &request, unsigned char socksCode, std::string_view httpStatus)
{
    std::string reply;
    if (request.socks) {
        reply.assign({5, static_cast<char>(socksCode), 0, 1, 0, 0, 0, 0, 0, 0});
    } else if (!httpStatus.empty()) {
        reply = "HTTP/1.1 " + std::string(httpStatus) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    boost::system::error_code ec;
    if (!reply.empty()) {
        co_await asio::async_write(
            m_client, asio::buffer(reply), asio::redirect_error(asio::use_awaitable, ec));
    }
    close();
}

// Copies one direction until it ends. Two of these run per session, and each is the only reader of
// its source and the only writer of its destination.
asio::awaitable<void> ProxySession::pump(bool upload)
{
    tcp::socket &from = upload ? m_client : m_remote;
    tcp::socket &to = upload ? m_remote : m_client;
    // Lives in the coroutine frame, so it stays valid while a read or write is pending.
    char chunk[16 * 1024];
    boost::system::error_code ec;
    for (;;) {
        const std::size_t n = co_await from.async_read_some(
            asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            break;
        }
        // Writes the whole chunk before reading again, so a slow receiver holds back the sender
        // and at most 16 KiB per direction waits here.
        co_await asio::async_write(to, asio::buffer(chunk, n), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            break;
        }
        // Counted only after the write has succeeded, so bytes that failed to go out are left out.
        m_connections->count(m_key, upload ? n : 0, upload ? 0 : n);
    }
    if (ec == asio::error::eof && to.is_open()) {
        // Half-close: the other direction may still be talking.
        to.shutdown(tcp::socket::shutdown_send, ec);
    } else {
        // Any other error ends both directions, as the close makes the other pump's pending
        // operation fail too.
        close();
    }
}

} // namespace vantrel::standin
