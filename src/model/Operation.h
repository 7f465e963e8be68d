#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace vantrel::model {

// An operation held by a record (a page builder, a validator, a screen's
// callback). Operations cannot be compared by what they do, so a record
// holding one equals only a record holding the very same operation.
template <typename Signature> class Operation final {
public:
    Operation() = default;
    explicit Operation(std::function<Signature> function)
        : m_function(std::make_shared<const std::function<Signature>>(std::move(function)))
    {
    }

    template <typename... Args> auto operator()(Args &&...args) const
    {
        return (*m_function)(std::forward<Args>(args)...);
    }
    explicit operator bool() const { return m_function && *m_function; }
    bool operator==(const Operation &other) const { return m_function == other.m_function; }

private:
    std::shared_ptr<const std::function<Signature>> m_function;
};

} // namespace vantrel::model
