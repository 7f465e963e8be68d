/*
 * Turns the command line into an Options value and names the behaviours and targets that switches
 * can use. parseOptions starts from built-in defaults, lets arguments override them in order, and
 * checks the required and secret values at the end, so defaults and arguments meet the same rules.
 * It returns the first problem as text, or nothing on success; after a problem the options may be
 * partly filled and should not be used. The switch names are shared with the panel's control
 * endpoint, which keeps both ways of setting a switch in step.
 */
#include "Options.h"

#include "Crypto.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace vantrel::panel {

namespace {

// The whole text must be a number that fits the type: "80x", an empty text, and 65536 for a 16-bit
// value are all refused. The value may already have been written when this returns false.
template <typename T> bool parseNumber(std::string_view text, T &value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// "target=mode" or "target=slow:ms".
std::optional<std::string> parseSwitch(const std::string &text, Options &options)
{
    const auto equals = text.find('=');
    if (equals == std::string::npos) {
        return "a switch is target=mode: " + text;
    }
    const std::string target = text.substr(0, equals);
    std::string mode = text.substr(equals + 1);
    EndpointSwitch value;
    // "config=slow:250" yields a delay of 250 ms, while "config=slow" keeps the default of the
    // struct. The upper bound is ten minutes.
    if (const auto colon = mode.find(':'); colon != std::string::npos) {
        long long ms = 0;
        if (!parseNumber(std::string_view(mode).substr(colon + 1), ms) || ms < 0 || ms > 600000) {
            return "bad delay in switch: " + text;
        }
        value.delay = std::chrono::milliseconds(ms);
        // Cuts off the delay so that only the mode name is left for the lookup below.
        mode.resize(colon);
    }
    const auto behaviour = behaviourNamed(mode);
    if (!behaviour) {
        return "unknown mode in switch: " + text;
    }
    value.behaviour = *behaviour;
    const auto &targets = switchTargets();
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
        return "unknown switch target: " + target;
    }
    // Reached only when every part was valid, so a bad switch changes nothing. A later switch for
    // the same target replaces the earlier one.
    options.switches[target] = value;
    return std::nullopt;
}

} // namespace

// A target must be listed here before it can be switched, and the text must equal the one its
// route passes to Panel::discovery. The list is built on first use and lives until the program
// ends.
const std::vector<std::string> &switchTargets()
{
    static const std::vector<std::string> targets
        = {"config", "config-enc", "resolve", "dns-query", "health", "subscribe"};
    return targets;
}

// Matching is exact and case-sensitive. It is the inverse of behaviourName, so a new behaviour has
// to be added to both.
std::optional<Behaviour> behaviourNamed(const std::string &name)
{
    if (name == "normal") {
        return Behaviour::Normal;
    }
    if (name == "stall") {
        return Behaviour::Stall;
    }
    if (name == "fail") {
        return Behaviour::Fail;
    }
    if (name == "slow") {
        return Behaviour::Slow;
    }
    return std::nullopt;
}

const char *behaviourName(Behaviour behaviour)
{
    switch (behaviour) {
    case Behaviour::Stall:
        return "stall";
    case Behaviour::Fail:
        return "fail";
    case Behaviour::Slow:
        return "slow";
    case Behaviour::Normal:
        break;
    }
    return "normal";
}

std::string usage()
{
    return "usage: PanelStandin --data DIR [--port N (0 picks one)] [--host 127.0.0.1] [--kind "
           "v2board|xboard]\n"
           "       [--kdf-iterations N] [--session-lifetime SECONDS] [--no-email-verify] [--prefer-encrypt]\n"
           "       [--demo-password TEXT] [--clx2-key-id ID] [--clx2-key BASE64] [--config-key BASE64]\n"
           "       [--switch TARGET=normal|stall|fail|slow[:MS]] ...   targets: config config-enc resolve "
           "dns-query health";
}

std::optional<std::string> parseOptions(int argc, char **argv, Options &options)
{
    options.demoPassword = PANEL_STANDIN_DEMO_PASSWORD;
    options.clx2KeyId = PANEL_STANDIN_CLX2_KEY_ID;
    // Both keys stay Base64 text until the arguments are read, so only the value that finally
    // applies is decoded and checked.
    std::string clx2Key = PANEL_STANDIN_CLX2_KEY;
    std::string configKey = PANEL_STANDIN_CONFIG_KEY;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Moves the index on, so the value is not read again as an option name.
        const auto next = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        // Options without a value are handled before next() is called, which would otherwise
        // swallow the argument after them.
        if (name == "--no-email-verify") {
            options.emailVerify = false;
            continue;
        }
        if (name == "--prefer-encrypt") {
            options.preferEncrypt = true;
            continue;
        }
        // Fetched before the name is known to be valid, so an unknown option in last place is
        // reported as needing a value.
        const auto value = next();
        if (!value) {
            return name + " needs a value";
        }
        if (name == "--data") {
            options.dataDir = *value;
        } else if (name == "--host") {
            options.host = *value;
        } else if (name == "--port") {
            // The 16-bit type gives the range check: 0 to 65535 pass, and 0 leaves the choice to
            // the system.
            if (!parseNumber(*value, options.port)) {
                return "bad port: " + *value;
            }
        } else if (name == "--kind") {
            if (*value == "v2board") {
                options.kind = PanelKind::V2board;
            } else if (*value == "xboard") {
                options.kind = PanelKind::Xboard;
            } else {
                return "unknown panel kind: " + *value;
            }
        } else if (name == "--kdf-iterations") {
            if (!parseNumber(*value, options.kdfIterations) || options.kdfIterations < 1000) {
                return "the KDF needs at least 1000 iterations";
            }
        } else if (name == "--session-lifetime") {
            if (!parseNumber(*value, options.sessionLifetime) || options.sessionLifetime < 1) {
                return "bad session lifetime: " + *value;
            }
        } else if (name == "--demo-password") {
            options.demoPassword = *value;
        } else if (name == "--clx2-key-id") {
            options.clx2KeyId = *value;
        } else if (name == "--clx2-key") {
            clx2Key = *value;
        } else if (name == "--config-key") {
            configKey = *value;
        } else if (name == "--switch") {
            // Can be given many times; each use adds or replaces one target.
            if (auto problem = parseSwitch(*value, options)) {
                return problem;
            }
        } else {
            return "unknown option: " + name;
        }
    }
    if (options.dataDir.empty()) {
        return "--data is required";
    }
    if (options.demoPassword.size() < 8) {
        return "the demo password needs at least 8 characters";
    }
    if (options.clx2KeyId.empty()) {
        return "the clx2 key id is empty";
    }
    // Decoding gives nothing for invalid Base64, so that is tested before the length. The raw
    // bytes are stored, not the text.
    const auto clx2 = fromBase64(clx2Key);
    if (!clx2 || clx2->size() != 32) {
        return "the clx2 key must be Base64 of 32 bytes";
    }
    options.clx2Key = *clx2;
    const auto config = fromBase64(configKey);
    // The three lengths are the AES-128, AES-192 and AES-256 key sizes.
    if (!config || (config->size() != 16 && config->size() != 24 && config->size() != 32)) {
        return "the configuration key must be Base64 of 16, 24 or 32 bytes";
    }
    options.configKey = *config;
    return std::nullopt;
}

} // namespace vantrel::panel
