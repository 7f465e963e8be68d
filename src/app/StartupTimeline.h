#pragma once

#include "platform/desktop/ProcessMemory.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace vantrel::app {

using platform::residentMemoryBytes;

// Milestones of the start-up (the graph ready, the first painted frame, the window hidden),
// each with the time since the timeline was made and the resident memory then. Made first
// thing in the program entry; says nothing unless enabled.
class StartupTimeline final {
public:
    explicit StartupTimeline(bool enabled, std::FILE *out = stderr);

    // Writes "startup: <name> <ms> ms, resident <MiB> MiB"; the first mark of a name only.
    void mark(const QString &name);
    qint64 elapsedMs() const { return m_timer.elapsed(); }
    bool enabled() const { return m_enabled; }

private:
    QElapsedTimer m_timer;
    bool m_enabled;
    std::FILE *m_out;
    QStringList m_marked;
};

} // namespace vantrel::app
