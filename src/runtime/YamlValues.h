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

// The proxies (name and type) and proxy groups (name, type, members, hidden, icon) that a
// profile's text declares, in the shape of the configuration: what the client shows of a profile
// that no core has read. Aliases are followed only so far: a profile that would unfold into more
// entries than any real one has is refused. Throws on text that is no YAML mapping.
nlohmann::ordered_json yamlProfileOutline(const std::string &text);

} // namespace vantrel::runtime
