#pragma once

// A small blocking HTTP/1.1 client over a loopback socket, for the stand-in panel's tests and its
// benchmark. It speaks only what those need (lengths, chunks, a close-delimited body, interim
// answers), and it keeps them off the asynchronous HTTP library: its templates, instantiated
// under the sanitizers, cost minutes of every build for a client that sends a few requests.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace vantrel::panel::test {

struct PlainResponse {
    int status = 0; // 0: no answer (refused, timed out, cut off, malformed)
    std::map<std::string, std::string> headers; // lower-case names
    std::string body;
    int interim = 0; // the last 1xx answer met before the real one
};

class PlainHttp final {
public:
    PlainHttp() = default;
    ~PlainHttp();
    PlainHttp(const PlainHttp &) = delete;
    PlainHttp &operator=(const PlainHttp &) = delete;

    // Every call shares one deadline, set here, as the whole exchange is what a test bounds.
    bool connect(std::uint16_t port, std::chrono::milliseconds timeout);
    bool send(const std::string &bytes);
    // One answer; a HEAD's answer carries no body whatever its length says.
    PlainResponse read(bool headRequest = false, std::size_t bodyLimit = 64u << 20);
    void extend(std::chrono::milliseconds timeout);

    static std::string request(const std::string &method, const std::string &target, std::uint16_t port,
        const std::map<std::string, std::string> &headers, const std::string &body);

private:
    bool fill();
    bool lineInto(std::string &line);
    bool take(std::size_t count, std::string &into);

    int m_fd = -1;
    bool m_eof = false;
    std::string m_buffer;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace vantrel::panel::test
