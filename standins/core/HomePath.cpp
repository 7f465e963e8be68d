/*
 * Makes a path absolute, resolves its links and accepts it only if it lies below the equally
 * resolved home.
 */
#include "HomePath.h"

namespace vantrel::standin {

namespace fs = std::filesystem;

std::optional<fs::path> resolveInHome(const std::string &text, const std::string &home, bool followLast)
{
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(home, ec);
    if (ec || text.empty()) {
        return std::nullopt;
    }
    fs::path path(text);
    if (path.is_relative()) {
        path = root / path;
    }
    path = path.lexically_normal();
    // A trailing slash leaves an empty last name; dropping it lets filename() below return the
    // real one.
    if (!path.has_filename()) {
        path = path.parent_path();
    }
    fs::path resolved;
    if (followLast) {
        resolved = fs::weakly_canonical(path, ec);
    } else {
        resolved = fs::weakly_canonical(path.parent_path(), ec) / path.filename();
    }
    if (ec) {
        return std::nullopt;
    }
    // Against /h, /h/a/b gives a/b and passes; /x gives ../x and is refused.
    const fs::path relative = resolved.lexically_relative(root);
    if (relative.empty() || relative == "." || *relative.begin() == "..") {
        return std::nullopt;
    }
    return resolved;
}

} // namespace vantrel::standin
