#include "Note.h"

#include <cstdio>
#include <string>

namespace vantrel::standin {

void note(std::string_view text)
{
    std::string line;
    line.reserve(text.size() + 13);
    line.append("[DorvikCore] ").append(text).push_back('\n');
    // One write per line, so lines of a crashing process are never interleaved.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace vantrel::standin
