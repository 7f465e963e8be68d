#pragma once

#include <string_view>

// Text checks of a path a caller names, made before anything is opened: opening a
// network path under the service's rights would make the service sign in to that host.
namespace vantrel::helper {

// True for a full path on a drive ("X:\" or "X:/" and names) whose names are neither
// devices (NUL, COM1, CONIN$, ...) nor carry a stream (":"). UNC, device-namespace
// ("\\?\", "\\.\", "\??\") and relative forms are false.
bool isLocalWindowsPath(std::string_view path);

// True for an absolute path.
bool isLocalPosixPath(std::string_view path);

} // namespace vantrel::helper
