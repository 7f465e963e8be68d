#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::helper::test {

using namespace std::chrono_literals;
using tcp = boost::asio::ip::tcp;

inline constexpr unsigned short HELPER_PORT = 47890;

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    [[nodiscard]] const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::filesystem::path bin_dir();
std::string read_file(const std::filesystem::path &path);
void write_file(const std::filesystem::path &path, const std::string &content);

struct Reply {
    unsigned status = 0;
    std::string body;
    std::optional<std::string> contentType;
    std::optional<std::string> contentLength;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// One request on a fresh connection to the helper. A "Host" of our own loopback address
// is sent unless `headers` names one; a Host header with an empty value is left out.
Reply send_request(const std::string &method, const std::string &target, const std::string &body = {},
    const Headers &headers = {});

// POSTs /start as the client does.
Reply start_core(const std::string &path, const std::string &arg);

// A loopback port the core connects back to, as the client's core link would open.
class CoreLinkListener final {
public:
    CoreLinkListener();
    [[nodiscard]] unsigned short port() const;
    // The next connection, or nothing when none arrives in time.
    std::optional<tcp::socket> accept_within(std::chrono::milliseconds limit);

private:
    boost::asio::io_context m_io;
    tcp::acceptor m_acceptor;
};

// True when the peer closed the connection within `limit` (the core ended).
bool closed_within(tcp::socket &link, std::chrono::milliseconds limit);
// True when the connection is still open right now; pending data is read and dropped.
bool still_open(tcp::socket &link);

// The helper service run as a child process from `directory`, its error output kept
// in a file. Ends it (and any core it started) when destroyed.
class ServiceProcess final {
public:
    explicit ServiceProcess(const std::filesystem::path &directory);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    // True once the service answers /ping.
    bool wait_until_serving(std::chrono::milliseconds limit);
    // The exit code once the process has ended by itself within `limit`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit);
    [[nodiscard]] std::string error_output() const;
    // Ids of the processes whose parent is the service (its cores, running or ended).
    [[nodiscard]] std::vector<int> children() const;

private:
    TempDir m_logDir;
    int m_pid = -1;
};

} // namespace vantrel::helper::test
