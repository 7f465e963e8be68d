#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <thread>
#include <vector>

namespace vantrel::helper {

// The service's asynchronous runtime: one io_context served by one worker thread per
// logical processor, kept alive until shut down.
class Runtime final {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime &) = delete;
    Runtime &operator=(const Runtime &) = delete;

    boost::asio::io_context &io() { return m_io; }
    // Blocks until the runtime is shut down, which a serving hub never does.
    void join();
    void shutdown();

private:
    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    std::vector<std::thread> m_workers;
};

} // namespace vantrel::helper
