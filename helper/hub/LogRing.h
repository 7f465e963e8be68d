#pragma once

#include "hub/OwnedHandle.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace vantrel::helper {

// The last error-output lines of the started cores and the start failures, in memory only.
class LogRing final {
public:
    static constexpr std::size_t capacity = 100;

    void pushLog(std::string_view line);
    [[nodiscard]] std::string readLogs() const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_entries;
};

// The service's one ring. Lock order: the core slot's lock before this ring's lock.
LogRing &logRing();

// Splits a byte stream into lines for a ring: "\n" ends a line, a "\r" just before it
// is dropped, a last line without an end still counts. The first line that is not valid
// UTF-8 ends the stream: everything after it is ignored.
class LineSplitter final {
public:
    explicit LineSplitter(LogRing &ring)
        : m_ring(ring)
    {
    }

    // False once the stream has ended because of an invalid line.
    bool feed(std::string_view bytes);
    void finish();

private:
    bool emit(std::string_view line, bool ended);

    LogRing &m_ring;
    std::string m_pending;
    bool m_stopped = false;
};

bool isValidUtf8(std::string_view text);

// Body of a reader thread: drains one core's error output into `ring`, then closes it.
void readCoreErrors(OwnedHandle pipe, LogRing &ring);

} // namespace vantrel::helper
