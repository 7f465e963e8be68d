// Request/answer round trips per second over the core link, measured against
// the stand-in with small getIsInit requests; the figure the client's own
// link is later held against.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// One stand-in process with its link, for the whole run.
class Link final {
public:
    Link()
    {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(server, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(server, 1);
        ::getsockname(server, reinterpret_cast<sockaddr *>(&address), &length);
        const std::string binary = std::string(VANTREL_BIN_DIR) + "/DorvikCore";
        std::string port = std::to_string(ntohs(address.sin_port));
        char *argv[] = {const_cast<char *>(binary.c_str()), port.data(), nullptr};
        if (posix_spawn(&m_pid, binary.c_str(), nullptr, nullptr, argv, environ) != 0)
            m_pid = -1;
        pollfd waiting {server, POLLIN, 0};
        if (m_pid > 0 && ::poll(&waiting, 1, 10000) == 1)
            m_fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(server);
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    ~Link()
    {
        ::close(m_fd); // the stand-in exits when its link closes
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }

    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    bool ready() const { return m_fd >= 0; }

    bool send(const std::string &text)
    {
        for (std::size_t sent = 0; sent < text.size();) {
            const auto n = ::send(m_fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads until `count` answer lines have arrived.
    bool receive(int count)
    {
        while (count > 0) {
            const auto n = ::recv(m_fd, m_chunk, sizeof m_chunk, 0);
            if (n <= 0)
                return false;
            for (ssize_t i = 0; i < n; ++i)
                count -= m_chunk[i] == '\n';
        }
        return true;
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    char m_chunk[65536];
};

Link &link()
{
    static Link instance;
    return instance;
}

std::string requests(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += R"({"method":"getIsInit","data":null,"id":"getIsInit#1734181234567890abcdefgh)"
            + std::to_string(i) + "\"}\n";
    return text;
}

// The client's usual pattern: a request, then its answer, one after another.
void BM_RoundTripOneAtATime(benchmark::State &state)
{
    if (!link().ready()) {
        state.SkipWithError("the stand-in did not connect back");
        return;
    }
    const std::string request = requests(1);
    for (auto _ : state)
        if (!link().send(request) || !link().receive(1)) {
            state.SkipWithError("the link broke");
            break;
        }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTripOneAtATime)->UseRealTime();

// Many requests pending at once, as when screens poll while a delay test runs.
void BM_RoundTripsInFlight(benchmark::State &state)
{
    if (!link().ready()) {
        state.SkipWithError("the stand-in did not connect back");
        return;
    }
    const int inFlight = static_cast<int>(state.range(0));
    const std::string batch = requests(inFlight);
    for (auto _ : state)
        if (!link().send(batch) || !link().receive(inFlight)) {
            state.SkipWithError("the link broke");
            break;
        }
    state.SetItemsProcessed(state.iterations() * inFlight);
}
BENCHMARK(BM_RoundTripsInFlight)->Arg(64)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
