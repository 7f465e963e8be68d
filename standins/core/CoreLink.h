#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel::standin {

using Json = nlohmann::ordered_json;

// The client's end point of the loopback link: newline-delimited JSON in both
// directions, answers and events written in the order they are produced.
class CoreLink final {
public:
    using RequestHandler
        = std::function<void(const std::string &method, const std::string &id, const Json &data)>;

    explicit CoreLink(boost::asio::io_context &io);
    CoreLink(const CoreLink &) = delete;
    CoreLink &operator=(const CoreLink &) = delete;

    void setRequestHandler(RequestHandler handler) { m_handler = std::move(handler); }

    // Connects to 127.0.0.1:port and reads requests until the client closes
    // the link; throws only on internal errors.
    boost::asio::awaitable<void> run(std::uint16_t port);

    void answer(const std::string &method, const std::string &id, Json data, int code = 0);
    void event(std::string_view type, Json data);
    // For the last words before the process ends: writes synchronously.
    void sendNow(std::string_view type, const Json &data);

    bool connected() const { return m_connected; }

private:
    void handleLine(std::string_view line);
    void queue(const Json &message);
    void flush();

    boost::asio::ip::tcp::socket m_socket;
    RequestHandler m_handler;
    std::string m_outbox;
    std::string m_sending;
    bool m_reading = false;
    bool m_writing = false;
    bool m_connected = false;
};

} // namespace vantrel::standin
