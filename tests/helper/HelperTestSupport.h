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

// A fresh directory under `base` (the system's temporary folder by default), removed
// with everything in it.
class TempDir final {
public:
    explicit TempDir(const std::filesystem::path &base = std::filesystem::temp_directory_path());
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

// A folder laid out like an installation: the service and the core linked from the build,
// and as the client beside them the running test program itself, so that the listeners
// a test opens count as the client's. Lies inside the build tree, because links cannot
// cross file systems.
class InstallDir final {
public:
    InstallDir();
    [[nodiscard]] const std::filesystem::path &path() const { return m_dir.path(); }
    [[nodiscard]] std::filesystem::path core() const { return path() / "DorvikCore"; }
    [[nodiscard]] std::filesystem::path client() const { return path() / "VantrelClient"; }

private:
    TempDir m_dir;
};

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
    const Headers &headers = {}, unsigned short port = HELPER_PORT);

// One connection to a helper on `port`, for several requests or for none.
class Connection final {
public:
    explicit Connection(unsigned short port = HELPER_PORT);
    // Sends one request with our Host and reads the answer (status and body).
    Reply request(const std::string &method, const std::string &target);
    void send_raw(const std::string &bytes);
    // True when the service closed the connection within `limit`.
    bool closed_within(std::chrono::milliseconds limit);

private:
    boost::asio::io_context m_io;
    tcp::socket m_socket;
    unsigned short m_port;
};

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
    [[nodiscard]] int pid() const { return m_pid; }

private:
    TempDir m_logDir;
    int m_pid = -1;
};

// The socket inodes that a process holds open.
std::vector<std::string> socket_inodes(int pid);

} // namespace vantrel::helper::test
