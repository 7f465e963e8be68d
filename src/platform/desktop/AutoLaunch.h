#pragma once

#include "platform/desktop/LaunchEntry.h"

#include <QString>

namespace vantrel::platform {

// Starts the client when the user signs in, through the system's entry for it.
class AutoLaunch final {
public:
    // `executable` is the full path of the running program.
    AutoLaunch(LaunchEntry &entry, QString executable);

    // The entry starts this executable (quoted as written now, or unquoted as
    // earlier versions wrote it) and the user has not switched it off.
    bool isEnable() const;
    bool enable();
    bool disable();
    // Brings the entry to the wanted state; writes nothing when it is there
    // already, apart from rewriting an unquoted command quoted. A failing
    // write is dropped: the setting is tried again at the next change or
    // start. A failing read throws.
    void updateStatus(bool wanted);

private:
    LaunchEntry &m_entry;
    QString m_executable;
};

} // namespace vantrel::platform
