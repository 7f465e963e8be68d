#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vantrel::async {

namespace detail {
class CancellationState;
}

// Thrown out of an awaited operation whose token was cancelled.
class Cancelled final : public std::exception {
public:
    const char *what() const noexcept override { return "operation cancelled"; }
};

// Keeps a cancellation callback registered for as long as it lives, so a callback never
// outlives the coroutine frame or object it points into.
class CancellationRegistration final {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::weak_ptr<detail::CancellationState> state, std::uint64_t id);
    CancellationRegistration(CancellationRegistration &&other) noexcept;
    CancellationRegistration &operator=(CancellationRegistration &&other) noexcept;
    CancellationRegistration(const CancellationRegistration &) = delete;
    CancellationRegistration &operator=(const CancellationRegistration &) = delete;
    ~CancellationRegistration();

    void reset();

private:
    std::weak_ptr<detail::CancellationState> m_state;
    std::uint64_t m_id = 0;
};

// The receiving side of a cancellation: cheap to copy, and a default-constructed token is never
// cancelled. Cancellation is cooperative: work checks the token or registers a callback.
class CancellationToken final {
public:
    CancellationToken() = default;

    bool isCancelled() const;
    void throwIfCancelled() const;
    // Runs the callback on cancellation, or at once when the token is already cancelled.
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> callback) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state);

    std::shared_ptr<detail::CancellationState> m_state;
};

// The owning side: hands out tokens and cancels them all at once.
class CancellationSource final {
public:
    CancellationSource();

    CancellationToken token() const;
    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<detail::CancellationState> m_state;
};

// A token cancelled as soon as any of the given ones is: work that stops with its race or with its
// owner, whichever ends first. It holds its registrations, so it lives in the frame of that work.
class LinkedCancellation final {
public:
    explicit LinkedCancellation(std::initializer_list<CancellationToken> tokens);
    LinkedCancellation(const LinkedCancellation &) = delete;
    LinkedCancellation &operator=(const LinkedCancellation &) = delete;

    CancellationToken token() const { return m_source.token(); }

private:
    CancellationSource m_source;
    std::vector<CancellationRegistration> m_registrations;
};

} // namespace vantrel::async
