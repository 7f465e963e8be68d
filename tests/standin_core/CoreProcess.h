#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <sys/types.h>

namespace vantrel::standin::test {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The real stand-in binary, started the way the client starts it: a
// loopback port to connect back to as its only argument. The test plays the
// client's end of the link.
class CoreProcess final {
public:
    CoreProcess();
    ~CoreProcess();
    CoreProcess(const CoreProcess &) = delete;
    CoreProcess &operator=(const CoreProcess &) = delete;

    // Sends one request and returns its whole answer; events that arrive
    // meanwhile are kept for waitEvent. Null when no answer came in time.
    Json call(const std::string &method, const Json &data = nullptr);
    // The answer's data, or null.
    Json data(const std::string &method, const Json &data = nullptr) { return call(method, data)["data"]; }
    // initClash with the temporary home directory.
    void init();
    // Writes config.yaml into the home directory and loads it.
    std::string setup(const std::string &yaml, const Json &selected = Json::object());

    Json waitEvent(const std::string &type, const std::function<bool(const Json &)> &accept = {},
        std::chrono::milliseconds timeout = 10s);
    void sendRaw(const std::string &text);
    void closeLink();
    // Exit status, or -1 when the process is still running after the timeout.
    int waitExit(std::chrono::milliseconds timeout);
    std::string stderrText() const;
    const std::string &home() const { return m_home; }

private:
    bool readLine(Json &line, std::chrono::steady_clock::time_point deadline);

    std::string m_home;
    pid_t m_pid = -1;
    int m_fd = -1;
    int m_exitStatus = -1;
    std::string m_buffer;
    std::deque<Json> m_events;
    int m_nextId = 0;
};

// A listening socket on 127.0.0.1 at a port the system chooses (written to
// `port`), or -1.
int loopbackListener(std::uint16_t &port, int backlog = 4);

// A loopback port held for as long as this lives: listening (`Listening`) or bound and
// never listening, so that connections to it are refused (`Closed`). Either way no one
// else can listen on it meanwhile.
class HeldPort final {
public:
    enum Kind { Listening, Closed };
    explicit HeldPort(Kind kind);
    ~HeldPort();
    HeldPort(const HeldPort &) = delete;
    HeldPort &operator=(const HeldPort &) = delete;
    std::uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// Finds a port for the core's own listeners: `open` tries a candidate and says whether
// the core now listens on it. Candidates lie below the system's range for outgoing
// ports and are tried until one opens, since any port may be taken by the time the core
// binds it.
std::uint16_t openOnSomePort(const std::function<bool(std::uint16_t)> &open);
void writeFile(const std::string &path, const std::string &content);
std::string readFile(const std::string &path);

} // namespace vantrel::standin::test
