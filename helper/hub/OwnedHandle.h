/*
 * Move-only holder that passes a handle on through release, which leaves none behind, so a
 * moved-from object no longer refers to it. Destruction and move assignment both go through reset.
 */
#pragma once

#include <utility>

namespace vantrel::helper {

// Owns one operating-system handle (a descriptor on Linux) and closes it exactly once.
class OwnedHandle final {
public:
#ifdef _WIN32
    using Native = void *;
    static constexpr Native none = nullptr;
#else
    using Native = int;
    // Zero is a valid descriptor, so emptiness is marked by -1.
    static constexpr Native none = -1;
#endif

    OwnedHandle() = default;
    explicit OwnedHandle(Native handle)
        : m_handle(handle)
    {
    }
    ~OwnedHandle()
    {
        reset();
    }
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;
    OwnedHandle(OwnedHandle &&other) noexcept
        : m_handle(other.release())
    {
    }
    OwnedHandle &operator=(OwnedHandle &&other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    [[nodiscard]] Native get() const
    {
        return m_handle;
    }
    explicit operator bool() const
    {
        return m_handle != none;
    }
    // The caller becomes responsible for closing the returned handle.
    Native release()
    {
        return std::exchange(m_handle, none);
    }
    void reset(Native handle = none);

private:
    Native m_handle = none;
};

} // namespace vantrel::helper
