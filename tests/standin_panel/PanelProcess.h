#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrel::panel::test {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

struct HttpResult {
    int status = 0; // 0: no answer (refused, timed out, cut off)
    std::map<std::string, std::string> headers; // lower-case names
    std::string body;

    Json json() const { return Json::parse(body, nullptr, false); }
    std::string header(const std::string &name) const;
};

struct HttpCall {
    std::string method = "GET";
    std::string target;
    std::map<std::string, std::string> headers;
    std::string body;
    std::chrono::milliseconds timeout = 10s;
};

// One request on its own connection to 127.0.0.1:port.
HttpResult httpRequest(std::uint16_t port, const HttpCall &call);
// Bytes as they are, for requests no HTTP client would send.
HttpResult rawRequest(std::uint16_t port, const std::string &bytes, std::chrono::milliseconds timeout = 5s);

// Test names for suites run once per panel kind.
inline std::string kindName(const ::testing::TestParamInfo<std::string> &info)
{
    return info.param;
}

std::string readFile(const std::string &path);
std::string formEncode(const std::vector<std::pair<std::string, std::string>> &fields);

// The real stand-in binary on a port the system picks, with its own keys and
// a fast password hash so tests stay quick.
class PanelProcess final {
public:
    static constexpr const char *kDemoEmail = "demo@vantrel.test";
    static constexpr const char *kDemoPassword = "test-demo-password";

    // An empty data folder makes a fresh temporary one, removed at the end.
    explicit PanelProcess(const std::string &kind = "v2board", std::vector<std::string> extraArgs = {},
        std::string dataDir = {});
    ~PanelProcess();
    PanelProcess(const PanelProcess &) = delete;
    PanelProcess &operator=(const PanelProcess &) = delete;

    std::uint16_t port() const { return m_port; }
    const std::string &dataDir() const { return m_dataDir; }
    const std::string &kind() const { return m_kind; }
    bool xboard() const { return m_kind == "xboard"; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // A business refusal (wrong password, sold out): v2board answers 500, xboard 400.
    int refused() const { return xboard() ? 400 : 500; }
    // Too many attempts: a refusal like any other on v2board, 429 on xboard.
    int tooMany() const { return xboard() ? 429 : 500; }
    std::string output() const;
    // Keys the panel was started with (raw bytes).
    static const std::string &clx2Key();
    static const std::string &configKey();

    HttpResult get(const std::string &target, const std::string &auth = {}) const;
    HttpResult postJson(const std::string &target, const Json &body, const std::string &auth = {}) const;
    HttpResult postForm(const std::string &target,
        const std::vector<std::pair<std::string, std::string>> &fields, const std::string &auth = {}) const;
    // The body in the encoding the panel kind expects for the routes that
    // differ between kinds (a form on v2board, JSON on xboard).
    HttpResult postKindBody(const std::string &target, const Json &body, const std::string &auth = {}) const;

    // Signs in and returns the Authorization value.
    std::string login(
        const std::string &email = kDemoEmail, const std::string &password = kDemoPassword) const;
    void advanceClock(std::int64_t seconds) const;
    void setSwitch(const std::string &target, const std::string &mode, int delayMs = -1) const;

    // Holds the process still (its listening socket still takes connections, nothing answers),
    // so a client's request stays running until thaw().
    void freeze();
    void thaw();
    void stop(); // SIGTERM, waits
    void killHard(); // SIGKILL, waits
    void start(); // again, on the same data folder

private:
    std::string m_kind;
    std::vector<std::string> m_extraArgs;
    std::string m_dataDir;
    std::string m_outputPath;
    bool m_ownsDir = false;
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
};

// A fresh panel of the kind a suite is run with, and one signed in as the
// demo account.
class PanelOfKind : public ::testing::TestWithParam<std::string> {
protected:
    PanelProcess panel {GetParam()};
};

class SignedInPanel : public PanelOfKind {
protected:
    std::string auth = panel.login();
};

// The temporary folder every test may use; removed with the object.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace vantrel::panel::test
