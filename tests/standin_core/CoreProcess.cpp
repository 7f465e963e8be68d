/*
 * Runs the core as a child process and talks to it over a loopback socket, one JSON object per
 * line. The constructor listens, spawns the core with the port as its argument and accepts its
 * connection; requests then go out through call, which matches answers by id. Lines with an empty
 * id are events: call queues them, and waitEvent searches that queue before reading more. The
 * destructor closes the link, waits for the child to exit and removes its home directory. Helpers
 * for ports and files serve this class and the tests around it.
 */
#include "CoreProcess.h"

#include "Curl.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vantrel::standin::test {

namespace {

// An overdue deadline gives 0, never a negative number, because poll takes a negative timeout as
// "wait without limit".
int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

} // namespace

// Binds to port 0, so the kernel picks a free one, and reads the choice back through getsockname.
// The caller owns the returned descriptor; on failure the result is -1 and port is left as it was.
int loopbackListener(std::uint16_t &port, int backlog)
{
    // Close-on-exec keeps the socket from leaking into the spawned core, where it would hold the
    // port open.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

HeldPort::HeldPort(Kind kind)
{
    if (kind == Listening) {
        m_fd = loopbackListener(m_port);
        return;
    }
    // Bound but not listening: the port is taken, so others can't bind to it, yet connections to
    // it are refused.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is recorded only when both calls succeed; before that the kernel's choice isn't
    // known.
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) == 0
        && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

HeldPort::~HeldPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Leaves it to the callback to try a port and say whether that worked, instead of probing for a
// free one first, which another process could grab in between. After 20 failures it records a test
// failure and returns 0.
std::uint16_t openOnSomePort(const std::function<bool(std::uint16_t)> &open)
{
    std::mt19937 random(std::random_device {}());
    // Stays below 32768, where Linux by default starts handing out ports for outgoing connections,
    // so clashes with those are unlikely.
    std::uniform_int_distribution<int> candidates(20000, 32767);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const auto port = static_cast<std::uint16_t>(candidates(random));
        if (open(port))
            return port;
    }
    ADD_FAILURE() << "the core could not listen on any port tried";
    return 0;
}

void writeFile(const std::string &path, const std::string &content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary and closes at the end of the statement, so the content is there
    // for another process as soon as this returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string readFile(const std::string &path)
{
    // A file that can't be opened reads as an empty string, with no error.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

CoreProcess::CoreProcess()
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/standin-core-XXXXXX";
    m_home = ::mkdtemp(pattern);
    std::uint16_t port = 0;
    // The socket must be listening before the core starts, or its connection attempt could come
    // too early and be refused.
    const int server = loopbackListener(port);
    if (server < 0) {
        ADD_FAILURE() << "cannot listen on loopback";
        return;
    }
    const std::string binary = std::string(VANTREL_BIN_DIR) + "/DorvikCore";
    const std::string portText = std::to_string(port);
    const std::string errPath = m_home + "/core.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's stderr (descriptor 2) to a file in its home directory, where stderrText
    // reads it.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char *argv[] = {const_cast<char *>(binary.c_str()), const_cast<char *>(portText.c_str()), nullptr};
    const int spawned = posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number directly. The pid is not reliable after a failure, so
    // it is set to -1, which keeps the destructor from signalling some other process.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << binary;
        ::close(server);
        m_pid = -1;
        return;
    }
    // Waits up to 10 seconds, since accept alone would block for good if the core never connected.
    // One connection is enough, so the listener is closed afterwards.
    pollfd waiting {server, POLLIN, 0};
    if (::poll(&waiting, 1, 10000) == 1)
        m_fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(server);
    if (m_fd < 0)
        ADD_FAILURE() << "the stand-in did not connect back within 10 s";
}

CoreProcess::~CoreProcess()
{
    // Closing the link comes first, as the core's cue to exit by itself. If it is still running
    // after 5 seconds it is killed, and waitpid then reaps it so that no zombie remains.
    closeLink();
    if (m_pid > 0 && waitExit(5s) < 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    // With an error code remove_all reports a failed deletion there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_home, ec);
}

void CoreProcess::sendRaw(const std::string &text)
{
    std::size_t sent = 0;
    // send may take only part of the text, so the loop goes on from where it stopped. MSG_NOSIGNAL
    // turns a closed peer into an error return; otherwise SIGPIPE would end the test program.
    while (m_fd >= 0 && sent < text.size()) {
        const auto n = ::send(m_fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
}

// Looks in the buffer before touching the socket, since one recv may bring several lines or half
// of one. After "A\nB" arrives, A is returned and B waits for its newline. The result is false,
// with line unchanged, when the deadline passes or the link is closed or fails.
bool CoreProcess::readLine(Json &line, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto end = m_buffer.find('\n');
        if (end != std::string::npos) {
            line = Json::parse(m_buffer.substr(0, end));
            m_buffer.erase(0, end + 1);
            return true;
        }
        pollfd readable {m_fd, POLLIN, 0};
        if (m_fd < 0 || ::poll(&readable, 1, remainingMs(deadline)) != 1)
            return false;
        char chunk[65536];
        const auto n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

// Returns the whole answer line, not just its data. The counter makes each id unique, so a late
// answer to an earlier request is dropped and not taken for this one. The 10 seconds cover the
// entire wait, however many events arrive meanwhile.
Json CoreProcess::call(const std::string &method, const Json &data)
{
    const std::string id = method + "#" + std::to_string(++m_nextId);
    sendRaw(Json {{"method", method}, {"data", data}, {"id", id}}.dump() + "\n");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    Json line;
    while (readLine(line, deadline)) {
        if (line["id"] == "")
            m_events.push_back(line["data"]);
        else if (line["id"] == id)
            return line;
    }
    ADD_FAILURE() << "no answer to " << method;
    return nullptr;
}

void CoreProcess::init()
{
    // ASSERT_EQ returns from the enclosing function, so that function must be void; the calling
    // test itself goes on.
    ASSERT_EQ(data("initClash", Json {{"home-dir", m_home}, {"version", 10}}.dump()), true);
}

std::string CoreProcess::setup(const std::string &yaml, const Json &selected)
{
    // The configuration has to be on disk before setupConfig is sent.
    writeFile(m_home + "/config.yaml", yaml);
    const Json answer = data("setupConfig",
        Json {{"selected-map", selected}, {"test-url", "http://127.0.0.1/generate_204"}}.dump());
    // An answer of another type becomes a fixed text, so the caller's comparison fails readably
    // instead of get throwing.
    return answer.is_string() ? answer.get<std::string>() : "no text answer";
}

// Returns the data of the first event that has the type and passes accept; an empty accept takes
// any. Events that don't match are discarded, so wait for them in the order they arrive. A timeout
// gives null without recording a failure, and answers read here are dropped.
Json CoreProcess::waitEvent(const std::string &type, const std::function<bool(const Json &)> &accept,
    std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (!m_events.empty()) {
            Json event = std::move(m_events.front());
            m_events.pop_front();
            if (event["type"] == type && (!accept || accept(event["data"])))
                return event["data"];
        }
        Json line;
        if (!readLine(line, deadline))
            return nullptr;
        if (line["id"] == "")
            m_events.push_back(line["data"]);
    }
}

// May be called repeatedly. With the descriptor at -1, sendRaw does nothing and readLine returns
// only lines already buffered.
void CoreProcess::closeLink()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int CoreProcess::waitExit(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0)
        return m_exitStatus;
    // A negative status means the core is still running; the pid is kept so that the call can be
    // repeated. Once it has exited, the pid is cleared and later calls return the stored status at
    // once.
    m_exitStatus = waitProcess(m_pid, timeout);
    if (m_exitStatus >= 0)
        m_pid = -1;
    return m_exitStatus;
}

std::string CoreProcess::stderrText() const
{
    return readFile(m_home + "/core.stderr");
}

} // namespace vantrel::standin::test
