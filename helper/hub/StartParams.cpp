#include "hub/StartParams.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace vantrel::helper {

namespace {

using Json = nlohmann::json;

// Reads a member as text into `out`; returns the error when it is not a string.
std::optional<std::string> readText(const Json &value, const char *name, std::string &out)
{
    if (!value.is_string()) {
        return std::string("invalid type: ") + value.type_name() + ", expected a string for `" + name + "`";
    }
    out = value.get<std::string>();
    return std::nullopt;
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, two bytes in UTF-8). The
// JSON reader has already refused text that is not UTF-8.
bool hasControlCharacter(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            return true;
        }
    }
    return false;
}

} // namespace

bool isPortText(std::string_view text)
{
    if (text.empty() || text.size() > 5 || text.front() == '0') {
        return false;
    }
    unsigned int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned int>(c - '0');
    }
    return value <= 65535;
}

std::variant<StartParams, std::string> parseStartParams(std::string_view body)
{
    // The DOM keeps the last of two equal keys; the callback sees every key while
    // parsing, so a repeated `path` or `arg` is caught before it is overwritten.
    std::optional<std::string> duplicate;
    bool seenPath = false;
    bool seenArg = false;
    const Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json &parsed) {
        if (event == Json::parse_event_t::key && depth == 1 && !duplicate) {
            const auto &key = parsed.get_ref<const std::string &>();
            bool *seen = key == "path" ? &seenPath : key == "arg" ? &seenArg : nullptr;
            if (seen && *seen) {
                duplicate = key;
            }
            if (seen) {
                *seen = true;
            }
        }
        return true;
    };
    Json document;
    try {
        document = Json::parse(body, check);
    } catch (const Json::exception &error) {
        return std::string(error.what());
    }
    if (duplicate) {
        return "duplicate field `" + *duplicate + "`";
    }

    const Json *path = nullptr;
    const Json *arg = nullptr;
    if (document.is_object()) {
        const auto p = document.find("path");
        const auto a = document.find("arg");
        if (p == document.end()) {
            return std::string("missing field `path`");
        }
        if (a == document.end()) {
            return std::string("missing field `arg`");
        }
        path = &*p;
        arg = &*a;
    } else if (document.is_array()) {
        if (document.size() != 2) {
            return "invalid length " + std::to_string(document.size()) + ", expected an array of 2 strings";
        }
        path = &document[0];
        arg = &document[1];
    } else {
        return std::string("invalid type: ") + document.type_name()
            + ", expected an object with `path` and `arg`";
    }

    StartParams params;
    if (auto error = readText(*path, "path", params.path)) {
        return *error;
    }
    if (auto error = readText(*arg, "arg", params.arg)) {
        return *error;
    }
    // The file systems read such a path only up to the NUL or not at all, so the path
    // that would be checked and started is not the one received.
    if (hasControlCharacter(params.path)) {
        return std::string("`path` must not contain control characters");
    }
    if (!isPortText(params.arg)) {
        return std::string("`arg` must be a decimal port number from 1 to 65535");
    }
    return params;
}

} // namespace vantrel::helper
