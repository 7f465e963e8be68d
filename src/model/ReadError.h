#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::model {

// A failed read of a stored or received record. The message names the key
// path from the outermost record down to the value that was wrong, so a
// broken preference file points at its fault ("profiles[2].overwrite.type: ...").
class ReadError final : public std::runtime_error {
public:
    explicit ReadError(std::string problem, std::string path = {});

    const std::string &problem() const { return m_problem; }
    const std::string &path() const { return m_path; }

    // The same error seen from the enclosing record: "key" or "[index]" goes
    // in front of the path.
    ReadError under(std::string_view key) const;
    ReadError underIndex(std::size_t index) const;

private:
    std::string m_problem;
    std::string m_path;
};

} // namespace vantrel::model
