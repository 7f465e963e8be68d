// Logins and subscription downloads per second against the stand-in panel
// on loopback, over one kept-alive connection. Logins are bound by the
// password hash, so they run at the panel's default work factor and at the
// reduced one the tests use.
#include "PlainHttp.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts a panel process for each work factor on first use, learns its port from its printed
// output, and times requests sent to it one after another. Login runs repeat the same request;
// download runs first log in and fetch the subscription address outside the timing loop, then time
// only the downloads. Panels sit in a static map shared by the benchmarks, and their destructors
// stop the processes and delete the data folders when the program exits.
extern char **environ;

namespace {

constexpr const char *kPassword = "bench-demo-password";

// One panel process with a fresh data folder, kept for the whole run.
class Panel final {
public:
    // Asks for port 0, so the system picks a free one, and sends the panel's standard output to a
    // file that is polled for the address line. The port stays zero if the process does not start
    // or prints nothing usable in 2,000 tries, about ten seconds.
    explicit Panel(int iterations)
    {
        // A writable array is needed because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/standin-panel-bench-XXXXXX";
        m_dir = ::mkdtemp(pattern);
        const std::string out = m_dir + "/out.txt";
        const std::string binary = std::string(VANTREL_BIN_DIR) + "/PanelStandin";
        std::vector<std::string> args = {binary, "--port", "0", "--data", m_dir + "/data", "--kdf-iterations",
            std::to_string(iterations), "--demo-password", kPassword};
        // These pointers refer to the strings in args, so args must stay unchanged and alive until
        // the spawn call; the list must end with a null pointer.
        std::vector<char *> argv;
        for (auto &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        const std::string marker = "listening on http://127.0.0.1:";
        for (int i = 0; i < 2000 && m_pid > 0 && port == 0; ++i) {
            std::ifstream file(out);
            const std::string text {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            const auto at = text.find(marker);
            // The file may be read while the line is half written: 543 could be the start of
            // 54321. Waiting for the newline ensures that the port is complete.
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                port = static_cast<std::uint16_t>(std::stoi(text.substr(at + marker.size())));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Waits for the process to end before removing its folder, so it cannot still be writing
    // there. The error code overload keeps a failed removal from throwing out of the destructor.
    ~Panel()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::uint16_t port = 0;

private:
    std::string m_dir;
    pid_t m_pid = -1;
};

// A kept-alive HTTP/1.1 connection.
class Connection final {
public:
    explicit Connection(std::uint16_t port)
        : m_port(port)
    {
        if (!m_http.connect(port, std::chrono::seconds(10)))
            throw std::runtime_error("cannot connect to the stand-in panel");
    }
    vantrel::panel::test::PlainResponse send(const std::string &method, const std::string &target,
        const std::string &body = {}, const std::string &auth = {})
    {
        std::map<std::string, std::string> headers;
        if (!body.empty())
            headers["Content-Type"] = "application/json";
        if (!auth.empty())
            headers["Authorization"] = auth;
        // A slow login must not end a long run: the deadline is per request.
        m_http.extend(std::chrono::seconds(60));
        if (!m_http.send(vantrel::panel::test::PlainHttp::request(method, target, m_port, headers, body)))
            return {};
        return m_http.read();
    }

private:
    vantrel::panel::test::PlainHttp m_http;
    std::uint16_t m_port;
};

Panel &panelFor(int iterations)
{
    static std::map<int, std::unique_ptr<Panel>> panels;
    // Indexing inserts an empty pointer for a new work factor, which the check below fills. The
    // library may call a benchmark function several times while settling its iteration count, and
    // those calls reuse the running panel.
    auto &panel = panels[iterations];
    if (!panel)
        panel = std::make_unique<Panel>(iterations);
    return *panel;
}

const std::string kLogin = nlohmann::json {{"email", "demo@vantrel.test"}, {"password", kPassword}}.dump();

void BM_Login(benchmark::State &state)
{
    Panel &panel = panelFor(static_cast<int>(state.range(0)));
    Connection connection(panel.port);
    for (auto _ : state) {
        const auto response = connection.send("POST", "/api/v1/passport/auth/login", kLogin);
        if (response.status != 200)
            state.SkipWithError("login failed");
    }
    state.SetItemsProcessed(state.iterations());
}
// Hashing happens in the panel process, so wall time is measured; this process's CPU time would
// miss it.
BENCHMARK(BM_Login)->Arg(100000)->Arg(1000)->UseRealTime();

void subscriptionDownloads(benchmark::State &state, const std::string &suffix)
{
    // The low work factor keeps the untimed setup login short, and the same panel serves the login
    // run with argument 1000.
    Panel &panel = panelFor(1000);
    Connection connection(panel.port);
    const auto login
        = nlohmann::json::parse(connection.send("POST", "/api/v1/passport/auth/login", kLogin).body);
    const std::string auth = login["data"]["auth_data"];
    const auto subscribe
        = nlohmann::json::parse(connection.send("GET", "/api/v1/user/getSubscribe", {}, auth).body);
    const std::string url = subscribe["data"]["subscribe_url"];
    // Drops the scheme and host, since the connection is already open: an address ending in
    // /api/v1/x?t=1 becomes /api/v1/x?t=1&flag=meta. The suffix starts with an ampersand, so the
    // address must already carry a query.
    const std::string target = url.substr(url.find("/api/v1/")) + suffix;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto response = connection.send("GET", target);
        if (response.status != 200)
            state.SkipWithError("download failed");
        // Counts body bytes only, so the reported throughput leaves out response headers.
        bytes += response.body.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_SubscriptionPlain(benchmark::State &state)
{
    subscriptionDownloads(state, "&flag=meta");
}
BENCHMARK(BM_SubscriptionPlain)->UseRealTime();

void BM_SubscriptionClx2(benchmark::State &state)
{
    subscriptionDownloads(state, "&flag=meta&enc=clx2");
}
BENCHMARK(BM_SubscriptionClx2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
