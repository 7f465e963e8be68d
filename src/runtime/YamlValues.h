#pragma once

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <optional>

namespace YAML {
class Node;
}

namespace vantrel::runtime {

// A YAML scalar read as the core schema reads it: a plain scalar may be null, a boolean, an
// integer or a real number; a quoted one is always text.
nlohmann::ordered_json yamlScalarValue(const YAML::Node &scalar);
// The integer that a node holds, when it is a plain integer scalar.
std::optional<qint64> yamlInteger(const YAML::Node &node);
// Mappings become objects keyed by the keys' text, sequences arrays, scalars their value.
nlohmann::ordered_json yamlToJson(const YAML::Node &node);

} // namespace vantrel::runtime
