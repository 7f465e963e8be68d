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

// Lets the system take back the pages of code, fonts and read-only data that
// this process has in memory, as a minimised program's working set is emptied:
// they come back from their files when touched again. Pages this process has
// changed stay. Meant for a window that has gone to the tray or sits at rest,
// where what it still uses comes back within a frame and the rest stays out.
void trimResidentCode();

} // namespace vantrel::platform
