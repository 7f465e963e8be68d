#pragma once

#include <QtGlobal>

#include <optional>

namespace vantrel::platform {

// The resident memory of this process in bytes; none where it cannot be
// read.
std::optional<qint64> residentMemoryBytes();

} // namespace vantrel::platform
