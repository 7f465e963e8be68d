#pragma once

#include <exception>
#include <functional>
#include <string>

namespace vantrel::test {

// The text of the error a call throws, so a table of cases can compare messages exactly.
inline std::string errorText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace vantrel::test
