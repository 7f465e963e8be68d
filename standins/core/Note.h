#pragma once

#include <string_view>

namespace vantrel::standin {

// One plain line on stderr. Whoever started the stand-in (a test, the helper
// service) keeps these lines, so they stay short and never carry secrets.
void note(std::string_view text);

} // namespace vantrel::standin

#include <exception>

namespace vantrel::standin {

// Completion for spawned coroutines: an exception that escapes one is an
// internal error and must end the event loop, not vanish as with `detached`.
inline void rethrowEscaped(std::exception_ptr error)
{
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace vantrel::standin
