/*
 * Judges paths by their text alone, without touching the file system. The Windows check requires a
 * drive root, then walks the names between separators and refuses a path at the first device name
 * or colon; the POSIX check looks at the first character.
 */
#include "hub/PathText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace vantrel::helper {

namespace {

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::string upper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
        [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// Windows opens a device for these names in any folder, whatever the extension and
// with blanks before it ("nul .txt"); the digits include superscript one to three.
bool isDeviceName(std::string_view name)
{
    // Cutting at the first dot and then trimming blanks turns "nul .tar.gz" into "NUL".
    std::string base = upper(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') {
        base.pop_back();
    }
    static constexpr std::array<std::string_view, 6> plain {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(plain.begin(), plain.end(), base) != plain.end()) {
        return true;
    }
    if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) {
        return false;
    }
    const std::string_view digit = std::string_view(base).substr(3);
    // A superscript digit is two bytes in UTF-8, so it is compared whole; "COM10" matches neither
    // form and passes.
    return (digit.size() == 1 && std::isdigit(static_cast<unsigned char>(digit[0]))) || digit == "\xc2\xb9"
        || digit == "\xc2\xb2" || digit == "\xc2\xb3";
}

} // namespace

bool isLocalWindowsPath(std::string_view path)
{
    if (path.size() < 3 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':'
        || !isSeparator(path[2])) {
        return false;
    }
    std::string_view rest = path.substr(3);
    while (!rest.empty()) {
        const auto end = std::find_if(rest.begin(), rest.end(), isSeparator);
        const std::string_view name = rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
        if (name.find(':') != std::string_view::npos || isDeviceName(name)) {
            return false;
        }
        // Skips the name and its separator; min covers the last name, which may have none. For
        // "a\b" this removes 2 bytes, then 1. Doubled separators give an empty name, which passes.
        rest.remove_prefix(std::min(rest.size(), name.size() + 1));
    }
    return true;
}

bool isLocalPosixPath(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

} // namespace vantrel::helper
