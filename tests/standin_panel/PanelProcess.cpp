#include "PanelProcess.h"
#include "PlainHttp.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace vantrel::panel::test {

namespace {

std::string randomKey(std::size_t size)
{
    std::string key(size, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), static_cast<int>(size));
    return key;
}

std::string toBase64(const std::string &bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
        reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

int waitChild(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(5ms);
    }
    return -1;
}

} // namespace

std::string readFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string HttpResult::header(const std::string &name) const
{
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

HttpResult httpRequest(std::uint16_t port, const HttpCall &call)
{
    PlainHttp connection;
    if (!connection.connect(port, call.timeout)
        || !connection.send(PlainHttp::request(call.method, call.target, port, call.headers, call.body)))
        return {};
    auto answer = connection.read(call.method == "HEAD");
    return {answer.status, std::move(answer.headers), std::move(answer.body)};
}

HttpResult rawRequest(std::uint16_t port, const std::string &bytes, std::chrono::milliseconds timeout)
{
    PlainHttp connection;
    if (!connection.connect(port, timeout) || !connection.send(bytes))
        return {};
    auto answer = connection.read();
    HttpResult result {answer.status, {}, std::move(answer.body)};
    // Interim answers (100 Continue) come before the real one.
    if (answer.status != 0 && answer.interim != 0)
        result.headers["interim"] = std::to_string(answer.interim);
    return result;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>> &fields)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const auto &[name, value] : fields) {
        if (!out.empty())
            out += '&';
        for (const std::string *part : {&name, &value}) {
            for (const unsigned char c : *part) {
                if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                    out += static_cast<char>(c);
                } else {
                    out += '%';
                    out += digits[c >> 4];
                    out += digits[c & 15];
                }
            }
            if (part == &name)
                out += '=';
        }
    }
    return out;
}

TempDir::TempDir()
{
    char pattern[] = "/tmp/standin-panel-XXXXXX";
    m_path = ::mkdtemp(pattern);
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

const std::string &PanelProcess::clx2Key()
{
    static const std::string key = randomKey(32);
    return key;
}

const std::string &PanelProcess::configKey()
{
    static const std::string key = randomKey(32);
    return key;
}

PanelProcess::PanelProcess(const std::string &kind, std::vector<std::string> extraArgs, std::string dataDir)
    : m_kind(kind)
    , m_extraArgs(std::move(extraArgs))
    , m_dataDir(std::move(dataDir))
{
    if (m_dataDir.empty()) {
        char pattern[] = "/tmp/standin-panel-XXXXXX";
        m_dataDir = ::mkdtemp(pattern);
        m_ownsDir = true;
    }
    m_outputPath = m_dataDir + ".out";
    start();
}

PanelProcess::~PanelProcess()
{
    stop();
    std::error_code ec;
    std::filesystem::remove(m_outputPath, ec);
    if (m_ownsDir)
        std::filesystem::remove_all(m_dataDir, ec);
}

void PanelProcess::start()
{
    const std::string binary = std::string(VANTREL_BIN_DIR) + "/PanelStandin";
    std::vector<std::string> args = {binary, "--port", "0", "--data", m_dataDir, "--kind", m_kind,
        "--kdf-iterations", "1000", "--demo-password", kDemoPassword, "--clx2-key-id", "test-kid",
        "--clx2-key", toBase64(clx2Key()), "--config-key", toBase64(configKey())};
    args.insert(args.end(), m_extraArgs.begin(), m_extraArgs.end());
    std::vector<char *> argv;
    for (auto &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        ADD_FAILURE() << "cannot start " << binary;
        return;
    }
    // The port is known once the panel prints it; bounded by the deadline.
    const std::string marker = "listening on http://127.0.0.1:";
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    m_port = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = output();
        const auto at = text.find(marker);
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            m_port = static_cast<std::uint16_t>(std::stoi(text.substr(at + marker.size())));
            return;
        }
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "the panel did not start:\n" << output();
}

void PanelProcess::freeze()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGSTOP);
}

void PanelProcess::thaw()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGCONT);
}

void PanelProcess::stop()
{
    if (m_pid <= 0)
        return;
    // A frozen panel would hold its stop until it runs again.
    ::kill(m_pid, SIGCONT);
    ::kill(m_pid, SIGTERM);
    // A sanitized process takes seconds to unwind on a loaded machine; a hang still shows.
    const int status = waitChild(m_pid, 30s);
    if (status < 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
    // A clean stop exits 0; a crash, a hang or a sanitizer report does not.
    const std::string text = output();
    EXPECT_EQ(status, 0) << text;
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
    EXPECT_EQ(text.find("runtime error:"), std::string::npos) << text;
}

void PanelProcess::killHard()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

std::string PanelProcess::output() const
{
    return readFile(m_outputPath);
}

HttpResult PanelProcess::get(const std::string &target, const std::string &auth) const
{
    HttpCall call;
    call.target = target;
    if (!auth.empty())
        call.headers["Authorization"] = auth;
    return httpRequest(m_port, call);
}

HttpResult PanelProcess::postJson(const std::string &target, const Json &body, const std::string &auth) const
{
    HttpCall call {"POST", target, {{"Content-Type", "application/json"}}, body.dump()};
    if (!auth.empty())
        call.headers["Authorization"] = auth;
    return httpRequest(m_port, call);
}

HttpResult PanelProcess::postForm(const std::string &target,
    const std::vector<std::pair<std::string, std::string>> &fields, const std::string &auth) const
{
    HttpCall call {
        "POST", target, {{"Content-Type", "application/x-www-form-urlencoded"}}, formEncode(fields)};
    if (!auth.empty())
        call.headers["Authorization"] = auth;
    return httpRequest(m_port, call);
}

HttpResult PanelProcess::postKindBody(
    const std::string &target, const Json &body, const std::string &auth) const
{
    if (xboard())
        return postJson(target, body, auth);
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto &[name, value] : body.items())
        fields.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
    return postForm(target, fields, auth);
}

std::string PanelProcess::login(const std::string &email, const std::string &password) const
{
    const auto answer = postJson("/api/v1/passport/auth/login", {{"email", email}, {"password", password}});
    const Json body = answer.json();
    if (answer.status != 200 || !body.contains("data")) {
        ADD_FAILURE() << "login failed: " << answer.status << " " << answer.body;
        return {};
    }
    return body["data"]["auth_data"].get<std::string>();
}

void PanelProcess::advanceClock(std::int64_t seconds) const
{
    EXPECT_EQ(postJson("/_standin/clock", {{"advance", seconds}}).status, 200);
}

void PanelProcess::setSwitch(const std::string &target, const std::string &mode, int delayMs) const
{
    Json body {{"target", target}, {"mode", mode}};
    if (delayMs >= 0)
        body["delay_ms"] = delayMs;
    EXPECT_EQ(postJson("/_standin/switch", body).status, 200);
}

} // namespace vantrel::panel::test
