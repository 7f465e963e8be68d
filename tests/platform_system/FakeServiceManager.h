#pragma once

#include "win32/Win32Layer.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::test {

// The Windows service manager and elevation as the client's Windows layer reaches them, kept in
// memory so the Windows service installer runs on any system. An elevated "cmd.exe" line that
// creates the helper service registers the program its binPath names, as the manager would, and
// the service runs.
struct FakeServiceManager {
    win32::ServiceState state = win32::ServiceState::absent;
    std::optional<std::wstring> commandLine;
    // Files that a user could change; any other is protected.
    std::vector<std::wstring> changeable;
    // Who may change them.
    std::wstring changer = L"VANTREL-PC\\guest";
    // The running service's process, and the process that listens on the helper's port.
    std::optional<std::uint32_t> servicePid = 4000;
    std::optional<std::uint32_t> listenerPid = 4000;
    // Every program handed over for elevation, with its parameters.
    std::vector<std::pair<std::wstring, std::wstring>> elevated;

    static FakeServiceManager &instance();
};

} // namespace vantrel::test
