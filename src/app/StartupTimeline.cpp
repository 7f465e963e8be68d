/*
 * Writes one line per milestone name: a mark passes the enabled flag and the list of names already
 * seen, then samples time and memory.
 */
#include "app/StartupTimeline.h"

#include <QStringList>

namespace vantrel::app {

StartupTimeline::StartupTimeline(bool enabled, std::FILE *out)
    : m_enabled(enabled)
    , m_out(out)
{
    // Started even when disabled, because elapsedMs can be asked either way.
    m_timer.start();
}

void StartupTimeline::mark(const QString &name)
{
    if (!m_enabled || m_marked.contains(name)) {
        return;
    }
    m_marked.append(name);
    // Read before the memory lookup, so that the lookup's own time is not counted.
    const qint64 elapsed = m_timer.elapsed();
    const auto resident = residentMemoryBytes();
    // 52428800 bytes print as "50.0 MiB".
    const QString memory = resident ? QString::number(double(*resident) / (1024.0 * 1024.0), 'f', 1) + u" MiB"
                                    : QStringLiteral("unknown");
    std::fprintf(m_out, "startup: %s %lld ms, resident %s\n", qUtf8Printable(name),
        static_cast<long long>(elapsed), qUtf8Printable(memory));
    std::fflush(m_out);
}

} // namespace vantrel::app
