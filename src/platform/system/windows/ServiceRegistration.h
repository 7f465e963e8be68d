#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vantrel::platform::system {

// How the service manager's registration of the helper service stands to this copy's helper.
enum class ServiceRegistration {
    // Quoted, and its program is this copy's helper.
    thisCopy,
    // Quoted, and its program is another file (another copy's helper).
    otherProgram,
    // Unquoted (as an earlier build registered it): the manager tries every blank of the path as
    // the end of the program, so a program placed at one of them runs in its stead.
    unquoted,
    unreadable,
};

// `commandLine` as the manager holds it, none when it cannot be read; `isThisHelper` says
// whether a program path names this copy's helper. Only a registration judged `thisCopy` is
// left as it is: every other is installed again.
inline ServiceRegistration judgeRegistration(
    const std::optional<QString> &commandLine, const std::function<bool(const QString &)> &isThisHelper)
{
    if (!commandLine) {
        return ServiceRegistration::unreadable;
    }
    const qsizetype end = commandLine->indexOf(u'"', 1);
    if (!commandLine->startsWith(u'"') || end < 0) {
        return ServiceRegistration::unquoted;
    }
    return isThisHelper(commandLine->mid(1, end - 1)) ? ServiceRegistration::thisCopy
                                                      : ServiceRegistration::otherProgram;
}

} // namespace vantrel::platform::system
