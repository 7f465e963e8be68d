#pragma once

#include "CoreLink.h"

#include <yaml-cpp/yaml.h>

namespace vantrel::standin {

// Converts a parsed YAML document into JSON the way the client expects the
// core to report it: plain scalars become booleans, numbers and null where
// YAML's core schema says so, quoted scalars stay texts, and merge keys
// ("<<") are folded into their mapping.
Json yamlToJson(const YAML::Node &node);

// Line of a node in its file, counted from 1; 0 when the node has none.
int lineOf(const YAML::Node &node);

// A reader's error as the client shows it: "line N: " and the message.
std::string yamlError(const YAML::Exception &error);

} // namespace vantrel::standin
