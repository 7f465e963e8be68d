#pragma once

#include "async/CancellationToken.h"

namespace vantrel::async {

// The span in which an object's own coroutines may touch it. The object holds one as its last
// member, so that it ends before any other member goes; a coroutine takes `token()` before its
// first await and, after each await, leaves without touching the object once the token is
// cancelled. Work handed the token (a request's cancel) stops when the object goes.
class Lifetime final {
public:
    Lifetime() = default;
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;
    ~Lifetime() { m_source.cancel(); }

    CancellationToken token() const { return m_source.token(); }
    // Ends it while the object still stands, for an owner that stops its work before its members
    // go (an orderly close, a graph's end).
    void end() { m_source.cancel(); }
    bool hasEnded() const { return m_source.isCancelled(); }

private:
    CancellationSource m_source;
};

} // namespace vantrel::async
