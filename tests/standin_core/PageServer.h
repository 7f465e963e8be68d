#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::standin::test {

// A loopback HTTP server for traffic through the stand-in's listeners. "/hold"
// answers with a head and the first kilobyte of a long body and then keeps
// the connection open, so a connection stays live while the test looks at it;
// every other path gets kPage and the connection closes.
class PageServer final {
public:
    static constexpr const char *kPage = "hello through the stand-in core";

    PageServer();
    ~PageServer();
    PageServer(const PageServer &) = delete;
    PageServer &operator=(const PageServer &) = delete;

    std::uint16_t port() const { return m_port; }

private:
    void serve();

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::mutex m_mutex;
    std::vector<int> m_held;
    std::thread m_thread;
};

} // namespace vantrel::standin::test
