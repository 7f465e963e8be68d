#include "PlainHttp.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::panel::test {

namespace {

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool readNumber(const std::string &text, int base, std::size_t &value)
{
    if (text.empty())
        return false;
    try {
        std::size_t used = 0;
        value = std::stoull(text, &used, base);
        return used == text.size();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

PlainHttp::~PlainHttp()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void PlainHttp::extend(std::chrono::milliseconds timeout)
{
    m_deadline = std::chrono::steady_clock::now() + timeout;
}

bool PlainHttp::connect(std::uint16_t port, std::chrono::milliseconds timeout)
{
    extend(timeout);
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    pollfd waiting {m_fd, POLLOUT, 0};
    if (::poll(&waiting, 1, remainingMs(m_deadline)) != 1)
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool PlainHttp::send(const std::string &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const auto wrote = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (wrote > 0) {
            sent += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        pollfd waiting {m_fd, POLLOUT, 0};
        if (::poll(&waiting, 1, remainingMs(m_deadline)) != 1)
            return false;
    }
    return true;
}

bool PlainHttp::fill()
{
    if (m_eof)
        return false;
    for (;;) {
        char chunk[16384];
        const auto got = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            m_buffer.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
        if (got == 0) {
            m_eof = true;
            return false;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        pollfd waiting {m_fd, POLLIN, 0};
        if (::poll(&waiting, 1, remainingMs(m_deadline)) != 1)
            return false;
    }
}

bool PlainHttp::lineInto(std::string &line)
{
    for (;;) {
        const auto end = m_buffer.find("\r\n");
        if (end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 2);
            return true;
        }
        if (!fill())
            return false;
    }
}

bool PlainHttp::take(std::size_t count, std::string &into)
{
    while (m_buffer.size() < count)
        if (!fill())
            return false;
    into.append(m_buffer, 0, count);
    m_buffer.erase(0, count);
    return true;
}

PlainResponse PlainHttp::read(bool headRequest, std::size_t bodyLimit)
{
    PlainResponse response;
    int interim = 0;
    for (;;) {
        std::string line;
        if (!lineInto(line) || line.rfind("HTTP/1.", 0) != 0 || line.size() < 12)
            return {};
        std::size_t status = 0;
        if (!readNumber(line.substr(9, 3), 10, status))
            return {};
        response = {};
        response.status = static_cast<int>(status);
        for (;;) {
            if (!lineInto(line))
                return {};
            if (line.empty())
                break;
            const auto colon = line.find(':');
            if (colon == std::string::npos || colon == 0)
                return {};
            response.headers[lower(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
        }
        if (response.status >= 200)
            break;
        interim = response.status;
    }
    response.interim = interim;

    if (headRequest || response.status == 204 || response.status == 304)
        return response;
    const auto field = [&](const char *name) {
        const auto found = response.headers.find(name);
        return found == response.headers.end() ? std::string() : lower(found->second);
    };
    const auto failed = [] { return PlainResponse {}; };
    if (field("transfer-encoding").find("chunked") != std::string::npos) {
        for (;;) {
            std::string line;
            std::size_t size = 0;
            if (!lineInto(line) || !readNumber(trimmed(line.substr(0, line.find(';'))), 16, size))
                return failed();
            if (size == 0)
                break;
            if (response.body.size() + size > bodyLimit || !take(size, response.body) || !lineInto(line)
                || !line.empty())
                return failed();
        }
        for (std::string trailer; lineInto(trailer) && !trailer.empty();) { }
        return response;
    }
    const auto length = field("content-length");
    if (!length.empty()) {
        std::size_t size = 0;
        if (!readNumber(length, 10, size) || size > bodyLimit || !take(size, response.body))
            return failed();
        return response;
    }
    while (fill())
        if (m_buffer.size() > bodyLimit)
            return failed();
    if (!m_eof)
        return failed();
    response.body = std::move(m_buffer);
    m_buffer.clear();
    return response;
}

std::string PlainHttp::request(const std::string &method, const std::string &target, std::uint16_t port,
    const std::map<std::string, std::string> &headers, const std::string &body)
{
    std::string out = method + " " + target + " HTTP/1.1\r\n";
    bool hasHost = false;
    bool hasLength = false;
    for (const auto &[name, value] : headers) {
        out += name + ": " + value + "\r\n";
        hasHost = hasHost || lower(name) == "host";
        hasLength = hasLength || lower(name) == "content-length";
    }
    if (!hasHost)
        out += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!hasLength && (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH"))
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

} // namespace vantrel::panel::test
