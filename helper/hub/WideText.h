#pragma once

#include <string>
#include <string_view>

namespace vantrel::helper {

// UTF-8 <-> UTF-16 for the wide Windows calls; invalid input becomes U+FFFD.
std::wstring toWide(std::string_view text);
std::string fromWide(std::wstring_view text);

} // namespace vantrel::helper
