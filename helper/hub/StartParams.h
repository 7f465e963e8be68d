#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace vantrel::helper {

// Body of /start: the program file to check and start and its one argument.
struct StartParams {
    std::string path;
    std::string arg;
    bool operator==(const StartParams &) const = default;
};

// Reads {"path": "...", "arg": "..."} or ["path", "arg"]. Other members are ignored,
// `path` or `arg` given twice is an error, `path` may hold no control character, and
// `arg` must be a port number (the core's only argument is the client's loopback port). Returns the reader's
// message on failure.
std::variant<StartParams, std::string> parseStartParams(std::string_view body);

// A decimal port from 1 to 65535 without sign, blanks or leading zeros.
bool isPortText(std::string_view text);

} // namespace vantrel::helper
