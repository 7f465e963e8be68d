/*
 * Runs one io_context on a pool of threads and joins them on shutdown; a repeated shutdown finds
 * no thread left to join.
 */
#include "hub/Runtime.h"

#include <algorithm>

namespace vantrel::helper {

Runtime::Runtime()
    : m_work(boost::asio::make_work_guard(m_io))
{
    // hardware_concurrency may return 0, which would leave no worker.
    const unsigned int count = std::max(1U, std::thread::hardware_concurrency());
    m_workers.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        m_workers.emplace_back([this] { m_io.run(); });
    }
}

Runtime::~Runtime()
{
    shutdown();
}

void Runtime::join()
{
    for (auto &worker : m_workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void Runtime::shutdown()
{
    m_work.reset();
    m_io.stop();
    join();
}

} // namespace vantrel::helper
