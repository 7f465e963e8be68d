/*
 * Builds read errors whose message starts with the key path. An error is not changed in place:
 * each enclosing level makes a copy with its own key in front, so the path grows from the inside
 * out.
 */
#include "model/ReadError.h"

namespace vantrel::model {

namespace {

std::string compose(const std::string &path, const std::string &problem)
{
    return path.empty() ? problem : path + ": " + problem;
}

} // namespace

ReadError::ReadError(std::string problem, std::string path)
    : std::runtime_error(compose(path, problem))
    , m_problem(std::move(problem))
    , m_path(std::move(path))
{
}

ReadError ReadError::under(std::string_view key) const
{
    std::string path(key);
    if (!m_path.empty()) {
        // An index follows its key without a dot: "[2].type" under "profiles" becomes
        // "profiles[2].type", while "type" under "overwrite" becomes "overwrite.type".
        if (m_path.front() != '[') {
            path += '.';
        }
        path += m_path;
    }
    return ReadError(m_problem, std::move(path));
}

ReadError ReadError::underIndex(std::size_t index) const
{
    std::string path = '[' + std::to_string(index) + ']';
    if (!m_path.empty()) {
        if (m_path.front() != '[') {
            path += '.';
        }
        path += m_path;
    }
    return ReadError(m_problem, std::move(path));
}

} // namespace vantrel::model
