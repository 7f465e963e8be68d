/*
 * Converts between UTF-8 and UTF-16 in two calls: the first measures the result, the second fills
 * a string of that size.
 */
#include "hub/WideText.h"

#include <windows.h>

namespace vantrel::helper {

std::wstring toWide(std::string_view text)
{
    // The conversion calls reject a length of 0, so empty text returns early.
    if (text.empty()) {
        return {};
    }
    // An explicit length keeps a terminating NUL out of the result.
    const int size = static_cast<int>(text.size());
    std::wstring wide(
        static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

std::string fromWide(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    std::string narrow(static_cast<std::size_t>(::WideCharToMultiByte(
                           CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr)),
        '\0');
    ::WideCharToMultiByte(
        CP_UTF8, 0, text.data(), size, narrow.data(), static_cast<int>(narrow.size()), nullptr, nullptr);
    return narrow;
}

} // namespace vantrel::helper
