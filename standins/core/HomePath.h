#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::standin {

// Where `text` leads when read inside `home` (a relative path starts there), links
// followed; with `followLast` false the last name is left as it is, so that deleting a
// link removes the link and not what it leads to. Nothing when that place is outside
// `home` or is `home` itself: every path the stand-in reads, writes or deletes comes
// from a request or a downloaded profile.
std::optional<std::filesystem::path> resolveInHome(
    const std::string &text, const std::string &home, bool followLast = true);

} // namespace vantrel::standin
