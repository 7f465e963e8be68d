#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vantrel::runtime {

// Block-style YAML with two-space indentation, in the map's own key order. Texts are
// double-quoted (or literal blocks when they span lines) so that the core never reads a
// text back as a number, a boolean or null.
std::string encodeYaml(const nlohmann::ordered_json &map);

} // namespace vantrel::runtime
