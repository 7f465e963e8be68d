/*
 * Compares the system's start-up entry with this executable and changes it when the two disagree.
 * Nothing is cached: isEnable and updateStatus read the entry afresh, and updateStatus then goes
 * through enable or disable.
 */
#include "platform/desktop/AutoLaunch.h"

#include <exception>

namespace vantrel::platform {

AutoLaunch::AutoLaunch(LaunchEntry &entry, QString executable)
    : m_entry(entry)
    , m_executable(std::move(executable))
{
}

namespace {

enum class Entry { Off, Quoted, Unquoted };

Entry entryOf(const LaunchEntry &entry, const QString &executable)
{
    const LaunchState state = entry.read();
    if (!state.command || state.switchedOff) {
        return Entry::Off;
    }
    if (*state.command == entry.quoted(executable)) {
        return Entry::Quoted;
    }
    // A command for some other path counts as Off, so updateStatus(false) leaves it in place,
    // while updateStatus(true) calls enable to write this executable's own.
    return *state.command == executable ? Entry::Unquoted : Entry::Off;
}

} // namespace

bool AutoLaunch::isEnable() const
{
    return entryOf(m_entry, m_executable) != Entry::Off;
}

bool AutoLaunch::enable()
{
    m_entry.write(m_executable);
    return true;
}

bool AutoLaunch::disable()
{
    m_entry.remove();
    return true;
}

void AutoLaunch::updateStatus(bool wanted)
{
    const Entry current = entryOf(m_entry, m_executable);
    const bool inPlace = wanted ? current == Entry::Quoted : current == Entry::Off;
    if (inPlace) {
        return;
    }
    try {
        wanted ? enable() : disable();
    } catch (const std::exception &) {
        // Not shown to the user; the next change of the setting tries again.
    }
}

} // namespace vantrel::platform
