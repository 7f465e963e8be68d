#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::panel {

enum class PanelKind { V2board, Xboard };

// How a discovery endpoint answers: normally, never, with an error, or late.
enum class Behaviour { Normal, Stall, Fail, Slow };

struct EndpointSwitch {
    Behaviour behaviour = Behaviour::Normal;
    std::chrono::milliseconds delay {1500};
};

struct Options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 18741;
    std::string dataDir;
    PanelKind kind = PanelKind::V2board;
    int kdfIterations = 100000;
    std::int64_t sessionLifetime = 30LL * 24 * 3600;
    bool emailVerify = true;
    bool preferEncrypt = false;
    std::string demoPassword;
    std::string clx2KeyId;
    std::string clx2Key; // raw 32 bytes
    std::string configKey; // raw AES key
    std::map<std::string, EndpointSwitch> switches;
};

// The discovery endpoints a switch can name.
const std::vector<std::string> &switchTargets();
std::optional<Behaviour> behaviourNamed(const std::string &name);
const char *behaviourName(Behaviour behaviour);

// Fills `options` from the command line, or returns the problem.
std::optional<std::string> parseOptions(int argc, char **argv, Options &options);
std::string usage();

} // namespace vantrel::panel
