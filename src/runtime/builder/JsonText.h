#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace vantrel::runtime {

// A value from a profile as the text its author wrote: strings as they are,
// numbers and other values as JSON, nothing for null.
inline QString textOf(const nlohmann::ordered_json &j)
{
    if (j.is_string()) {
        return QString::fromStdString(j.get<std::string>());
    }
    return j.is_null() ? QString() : QString::fromStdString(j.dump());
}

} // namespace vantrel::runtime
