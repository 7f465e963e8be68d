#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <chrono>
#include <stdexcept>

namespace vantrel::runtime {

class ScriptError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bounds on one evaluation, so that a runaway or hostile script fails instead of freezing
// the client or exhausting its memory.
struct ScriptLimits {
    size_t memoryBytes = 256u * 1024u * 1024u;
    size_t stackBytes = 512u * 1024u;
    std::chrono::milliseconds timeLimit {5000};
};

// Calls the script's main with the configuration and returns the map it gives back. A fresh
// engine per call, released before returning; safe to call on any thread. Throws ScriptError
// with the script's exception text, or "Invalid map payload type: " and the type of what main
// returned when that is not an object.
nlohmann::ordered_json evaluateOverrideScript(
    const QString &script, nlohmann::ordered_json config, const ScriptLimits &limits = {});

} // namespace vantrel::runtime
