/*
 * Reads requests off a loopback socket and sends back JSON lines. run() connects, cuts the byte
 * stream into lines and hands them to handleLine(), which checks them and calls the handler.
 * answer() and event() build a message for queue(), and flush() writes the queued text
 * asynchronously. The two directions share flags: m_reading holds writes back while a chunk is
 * handled, m_writing allows one asynchronous write at a time, and m_connected makes messages
 * outside a live link vanish. The handler has to be set before run() starts reading, or requests
 * are dropped silently.
 */
#include "CoreLink.h"

#include "Note.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace vantrel::standin {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// A single line beyond this is not a request the client can send (its largest
// are provider contents); it is dropped instead of growing without bound.
constexpr std::size_t kMaxLine = 64u * 1024u * 1024u;

std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

CoreLink::CoreLink(asio::io_context &io)
    : m_socket(io)
{
}

asio::awaitable<void> CoreLink::run(std::uint16_t port)
{
    boost::system::error_code ec;
    const tcp::endpoint client(asio::ip::address_v4::loopback(), port);
    co_await m_socket.async_connect(client, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
        note("cannot connect to 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
        co_return;
    }
    m_socket.set_option(tcp::no_delay(true));
    m_connected = true;
    note("connected to 127.0.0.1:" + std::to_string(port));

    std::string buffer;
    std::size_t scanned = 0;
    // True while the tail of an oversized line is still arriving; the next line end clears it, so
    // that tail is never parsed as a request.
    bool skipping = false;
    char chunk[64 * 1024];
    for (;;) {
        const std::size_t n = co_await m_socket.async_read_some(
            asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            break;
        }
        buffer.append(chunk, n);
        // Answers to the lines of one chunk leave together after it.
        m_reading = true;
        std::size_t start = 0;
        for (;;) {
            // Either character ends a line, so "\r\n" yields an extra empty line, which
            // handleLine() ignores. With "ab\ncd" in the buffer, "ab" is handled, "cd" stays, and
            // the next search starts at 2, past the bytes already scanned.
            const auto end = buffer.find_first_of("\r\n", scanned);
            if (end == std::string::npos) {
                break;
            }
            if (!skipping) {
                handleLine(std::string_view(buffer).substr(start, end - start));
            }
            skipping = false;
            start = end + 1;
            scanned = start;
        }
        m_reading = false;
        flush();
        // Erasing once per chunk keeps the string_views given to handleLine() valid and avoids
        // moving the rest of the buffer for every line.
        buffer.erase(0, start);
        scanned = buffer.size();
        if (buffer.size() > kMaxLine) {
            note("dropped a request line longer than 64 MiB");
            buffer.clear();
            scanned = 0;
            skipping = true;
        }
    }
    m_connected = false;
    if (ec != asio::error::eof) {
        note("link error: " + ec.message());
    }
    note("link closed by the client");
}

void CoreLink::handleLine(std::string_view raw)
{
    const auto line = trim(raw);
    if (line.empty()) {
        return;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, so one broken line
    // costs a note and not the link.
    Json request = Json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
        note("skipped a line that is not a JSON object");
        return;
    }
    const auto method = request.find("method");
    const auto id = request.find("id");
    if (method == request.end() || !method->is_string() || id == request.end() || !id->is_string()) {
        note("skipped a request without a method or id text");
        return;
    }
    const auto data = request.find("data");
    static const Json null;
    if (m_handler) {
        // The references point into the local request, so a handler that works on after returning
        // must copy what it needs.
        m_handler(method->get_ref<const std::string &>(), id->get_ref<const std::string &>(),
            data == request.end() ? null : *data);
    }
}

void CoreLink::answer(const std::string &method, const std::string &id, Json data, int code)
{
    Json message;
    message["method"] = method;
    message["data"] = std::move(data);
    message["id"] = id;
    message["code"] = code;
    queue(message);
}

void CoreLink::event(std::string_view type, Json data)
{
    Json payload;
    payload["type"] = type;
    payload["data"] = std::move(data);
    Json message;
    message["method"] = "message";
    message["data"] = std::move(payload);
    message["id"] = "";
    message["code"] = 0;
    queue(message);
}

void CoreLink::sendNow(std::string_view type, const Json &data)
{
    if (!m_connected) {
        return;
    }
    Json message;
    message["method"] = "message";
    message["data"] = Json {{"type", type}, {"data", data}};
    message["id"] = "";
    message["code"] = 0;
    // Text still waiting in m_outbox goes first, so the last message does not overtake earlier
    // answers.
    std::string text = m_outbox + message.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
    boost::system::error_code ec;
    asio::write(m_socket, asio::buffer(text), ec);
}

void CoreLink::queue(const Json &message)
{
    if (!m_connected) {
        return;
    }
    // Invalid UTF-8 from a configuration file must not turn into an exception
    // that ends the link; it is written as replacement characters.
    m_outbox += message.dump(-1, ' ', false, Json::error_handler_t::replace);
    m_outbox += '\n';
    if (!m_reading) {
        flush();
    }
}

void CoreLink::flush()
{
    // Everything queued while one write is in flight goes out in the next one,
    // so a burst of answers costs a few writes, not one each.
    if (m_writing || m_outbox.empty() || !m_connected) {
        return;
    }
    m_writing = true;
    // The buffer of a running write must not change, so new messages collect in m_outbox while
    // m_sending stays untouched until the completion handler clears it. The handler captures this,
    // so the link must outlive the write.
    m_sending.swap(m_outbox);
    m_outbox.clear();
    asio::async_write(m_socket, asio::buffer(m_sending), [this](boost::system::error_code ec, std::size_t) {
        m_writing = false;
        m_sending.clear();
        if (ec) {
            note("link write failed: " + ec.message());
            // Closing the socket makes the pending read in run() fail, which ends its loop and
            // clears m_connected.
            m_socket.close(ec);
            return;
        }
        flush();
    });
}

} // namespace vantrel::standin
