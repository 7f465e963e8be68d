#pragma once

#include "hub/OwnedHandle.h"

#include <optional>
#include <string>

namespace vantrel::helper {

// SHA-256 of an open file as 64 lower-case hexadecimal characters, read in pieces of
// 4096 bytes so the file is never held whole; nothing when a read fails.
std::optional<std::string> sha256File(const OwnedHandle &file);

} // namespace vantrel::helper
