/*
 * Lets tests drive the real service from outside: it prepares folders, runs the service as a child
 * process, talks HTTP to it over loopback and listens for the core's connection back. A test
 * builds an InstallDir, starts a ServiceProcess from it, waits until /ping answers and then passes
 * a CoreLinkListener's port to start_core. Requests use blocking calls, while the timed socket
 * checks run an io_context for a limited time and finish pending handlers before returning.
 * ServiceProcess sets m_pid to -1 once the child is reaped, and its other methods and its
 * destructor rely on that.
 */
#include "HelperTestSupport.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <array>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace vantrel::helper::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

TempDir::TempDir(const std::filesystem::path &base)
{
    std::filesystem::create_directories(base);
    std::string pattern = (base / "helper-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place and creates the folder, so the pattern must
    // be writable and holds the final path afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path bin_dir()
{
    return VANTREL_BIN_DIR;
}

// A file that cannot be opened reads as an empty string. children() depends on this when a process
// vanishes between the listing of /proc and the reading of its stat file.
std::string read_file(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::filesystem::path &path, const std::string &content)
{
    std::ofstream(path, std::ios::binary) << content;
}

InstallDir::InstallDir()
    : m_dir(bin_dir().parent_path() / "helper-installs")
{
    // A hard link shares the inode of the built file, so a comparison by file identity sees the
    // same file and not a copy.
    for (const char *name : {"DorvikHelperService", "DorvikCore"})
        std::filesystem::create_hard_link(bin_dir() / name, path() / name);
    // The symbolic link is resolved first because Linux would otherwise try to link the entry in
    // /proc itself, which lies on another file system.
    std::filesystem::create_hard_link(std::filesystem::read_symlink("/proc/self/exe"), client());
}

namespace {

// A test must fail, not hang, when nothing answers.
void limit_reads(tcp::socket &socket)
{
    const timeval limit {10, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

} // namespace

Reply send_request(const std::string &method, const std::string &target, const std::string &body,
    const Headers &headers, unsigned short port)
{
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    limit_reads(socket);

    http::request<http::string_body> request;
    request.method_string(method);
    request.target(target);
    request.version(11);
    bool hostGiven = false;
    for (const auto &[name, value] : headers) {
        if (beast::iequals(name, "host")) {
            hostGiven = true;
            if (value.empty())
                continue;
        }
        // insert keeps repeated names as separate fields, where set would replace the earlier one.
        request.insert(name, value);
    }
    if (!hostGiven)
        request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    request.body() = body;
    // Must follow the assignment of the body, from which it derives Content-Length: "ignored body"
    // gives 12.
    request.prepare_payload();
    http::write(socket, request);

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // A reply to HEAD may announce a length, such as 64 for /ping, without sending a body. Unless
    // told to skip it, the parser would wait for those bytes.
    parser.skip(method == "HEAD");
    http::read(socket, buffer, parser);
    const auto &response = parser.get();
    Reply reply;
    reply.status = response.result_int();
    reply.body = response.body();
    // Stays unset when the header is absent, so a test can tell a missing header from an empty
    // one.
    if (const auto found = response.find(http::field::content_type); found != response.end())
        reply.contentType = std::string(found->value());
    if (const auto found = response.find(http::field::content_length); found != response.end())
        reply.contentLength = std::string(found->value());
    return reply;
}

Connection::Connection(unsigned short port)
    : m_socket(m_io)
    , m_port(port)
{
    m_socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    limit_reads(m_socket);
}

Reply Connection::request(const std::string &method, const std::string &target)
{
    http::request<http::empty_body> request {http::string_to_verb(method), target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(m_port));
    http::write(m_socket, request);
    // The buffer lasts for one reply, so bytes read beyond that reply would be lost to the next
    // call. This works because each request is sent only after the previous reply has been read.
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(m_socket, buffer, response);
    return Reply {response.result_int(), response.body(), {}, {}};
}

void Connection::send_raw(const std::string &bytes)
{
    asio::write(m_socket, asio::buffer(bytes));
}

bool Connection::closed_within(std::chrono::milliseconds limit)
{
    return test::closed_within(m_socket, limit);
}

Reply start_core(const std::string &path, const std::string &arg)
{
    // Each inner pair starts with a string, so the list becomes a JSON object and not an array.
    // dump also escapes the backslashes of a Windows path.
    const std::string body = nlohmann::json {{"path", path}, {"arg", arg}}.dump();
    return send_request("POST", "/start", body, {{"Content-Type", "application/json"}});
}

// Port 0 makes the system choose a free port, which port() reads back. The acceptor listens from
// here on, so a core that connects before accept_within is called waits in the backlog.
CoreLinkListener::CoreLinkListener()
    : m_acceptor(m_io, tcp::endpoint(asio::ip::address_v4::loopback(), 0))
{
}

unsigned short CoreLinkListener::port() const
{
    return m_acceptor.local_endpoint().port();
}

// The returned socket runs on m_io, so it must not outlive this listener.
std::optional<tcp::socket> CoreLinkListener::accept_within(std::chrono::milliseconds limit)
{
    std::optional<tcp::socket> accepted;
    m_acceptor.async_accept([&](beast::error_code error, tcp::socket socket) {
        if (!error)
            accepted = std::move(socket);
    });
    // An io_context that ran out of work in an earlier call stays stopped, and run_for would
    // return at once without this restart.
    m_io.restart();
    m_io.run_for(limit);
    if (!accepted) {
        // The pending handler refers to a local variable, so it must finish before this function
        // returns. Cancelling completes it with an error, and the second run delivers that
        // completion.
        m_acceptor.cancel();
        m_io.restart();
        m_io.run();
    }
    return accepted;
}

bool closed_within(tcp::socket &link, std::chrono::milliseconds limit)
{
    // The cast holds only for sockets created on an io_context, as those of Connection and
    // CoreLinkListener are.
    auto &io = static_cast<asio::io_context &>(link.get_executor().context());
    bool closed = false;
    std::array<char, 4096> scratch {};
    // Each completed read starts the next one, so data is dropped until an error ends the chain.
    // The handler calls this object by reference, which is another reason to drain the context
    // before returning.
    std::function<void()> readMore = [&] {
        link.async_read_some(asio::buffer(scratch), [&](beast::error_code error, std::size_t) {
            if (error) {
                // operation_aborted comes from the cancel below and means that time ran out; other
                // errors, such as end of file or a reset, count as closed.
                closed = error != asio::error::operation_aborted;
                return;
            }
            readMore();
        });
    };
    readMore();
    io.restart();
    io.run_for(limit);
    if (!closed) {
        link.cancel();
        io.restart();
        io.run();
    }
    return closed;
}

bool still_open(tcp::socket &link)
{
    // In non-blocking mode a read with nothing pending reports would_block at once, which is the
    // sign of an open connection. Queued data is read first, so an end of file behind it is still
    // found.
    link.non_blocking(true);
    std::array<char, 4096> scratch {};
    for (;;) {
        beast::error_code error;
        link.read_some(asio::buffer(scratch), error);
        if (error == asio::error::would_block) {
            link.non_blocking(false);
            return true;
        }
        if (error)
            return false;
    }
}

ServiceProcess::ServiceProcess(const std::filesystem::path &directory)
{
    const std::string program = (directory / "DorvikHelperService").string();
    const std::string log = (m_logDir.path() / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char *> argv {const_cast<char *>(program.c_str()), nullptr};
    // posix_spawn returns its error number directly. If the constructor then throws, the
    // destructor does not run, but m_logDir is still destroyed and its folder removed.
    const int failed = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start " + program);
}

ServiceProcess::~ServiceProcess()
{
    // After a reap m_pid is -1, and kill with -1 would signal every process this user may signal.
    if (m_pid <= 0)
        return;
    // The core outlives the service by design, so it is stopped through the service.
    try {
        send_request("POST", "/stop");
    } catch (const std::exception &) {
    }
    ::kill(m_pid, SIGTERM);
    // This wait has no time limit, so the service no longer holds its fixed port when the next
    // test starts another one.
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

bool ServiceProcess::wait_until_serving(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Until the service listens, connecting throws; that only means "not yet".
        try {
            if (send_request("GET", "/ping").status == 200)
                return true;
        } catch (const std::exception &) {
        }
        // A service that ended early is reaped here, so the wait stops at once. Its status is
        // dropped, and a later wait_for_exit returns nothing.
        if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::optional<int> ServiceProcess::wait_for_exit(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            // A death by signal is reported as shells do it: SIGTERM, number 15, gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

std::string ServiceProcess::error_output() const
{
    return read_file(m_logDir.path() / "stderr.txt");
}

std::vector<int> ServiceProcess::children() const
{
    std::vector<int> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // The parent id follows the command name, which is in parentheses and may
        // itself contain blanks.
        const std::string stat = read_file(entry.path() / "stat");
        // Searching from the end copes with parentheses inside the name: "12 (a) b) S 77" yields
        // state S and parent 77.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        int parent = 0;
        fields >> state >> parent;
        if (parent == m_pid)
            found.push_back(std::stoi(name));
    }
    return found;
}

std::vector<std::string> socket_inodes(int pid)
{
    std::vector<std::string> inodes;
    std::error_code ignored;
    for (const auto &fd :
        std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        // A socket's link reads like "socket:[12345]". The number identifies the socket across
        // processes, so equal texts in two processes mean one shared socket.
        const std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
        if (target.starts_with("socket:"))
            inodes.push_back(target);
    }
    return inodes;
}

} // namespace vantrel::helper::test
