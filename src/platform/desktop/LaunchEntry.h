#pragma once

#include <QString>

#include <optional>

namespace vantrel::platform {

// What a start-at-sign-in entry holds.
struct LaunchState {
    // The command as stored, in the entry's own quoting; nothing when absent.
    std::optional<QString> command;
    // The user switched the entry off in the system's settings.
    bool switchedOff = false;
};

// Where the system keeps the client's start-at-sign-in entry. Reads and
// writes throw std::runtime_error (RegistryError for the registry) when the
// store fails.
class LaunchEntry {
public:
    virtual ~LaunchEntry() = default;

    virtual LaunchState read() const = 0;
    // Stores the entry starting `executable`, switched on.
    virtual void write(const QString &executable) = 0;
    // Removes whatever is there.
    virtual void remove() = 0;
    // `executable` as the entry stores it when written now.
    virtual QString quoted(const QString &executable) const = 0;

protected:
    LaunchEntry() = default;
    LaunchEntry(const LaunchEntry &) = default;
    LaunchEntry &operator=(const LaunchEntry &) = default;
};

} // namespace vantrel::platform
