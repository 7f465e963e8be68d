#pragma once

#include <QtGlobal>

#include <optional>

namespace vantrel::platform {

// The resident memory of this process in bytes; none where it cannot be
// read.
std::optional<qint64> residentMemoryBytes();

// Hands the heap's free pages back to the system, so that what a hidden
// window let go of leaves the resident figure too. Where the allocator
// does that by itself, nothing.
void releaseFreeHeap();

// Where the system keeps a working set per process (Windows), empties it, as it does for a
// minimised program: the pages stay in the system's standby list, whole, and come back
// without a read when touched. Elsewhere nothing: the kernel takes back file pages under
// pressure by itself, and a process dropping its own mappings could lose a page that another
// thread has just mapped anew.
void trimWorkingSet();

} // namespace vantrel::platform
