#include "app/StartupTimeline.h"

#include <QFile>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#endif

namespace vantrel::app {

std::optional<qint64> residentMemoryBytes()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters {};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        return std::nullopt;
    }
    return static_cast<qint64>(counters.WorkingSetSize);
#else
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    // "VmRSS:    12345 kB"
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            const QList<QByteArray> parts = line.mid(6).simplified().split(' ');
            bool ok = false;
            const qint64 kib = parts.value(0).toLongLong(&ok);
            return ok ? std::optional<qint64>(kib * 1024) : std::nullopt;
        }
    }
    return std::nullopt;
#endif
}

StartupTimeline::StartupTimeline(bool enabled, std::FILE *out)
    : m_enabled(enabled)
    , m_out(out)
{
    m_timer.start();
}

void StartupTimeline::mark(const QString &name)
{
    if (!m_enabled || m_marked.contains(name)) {
        return;
    }
    m_marked.append(name);
    const qint64 elapsed = m_timer.elapsed();
    const auto resident = residentMemoryBytes();
    const QString memory = resident ? QString::number(double(*resident) / (1024.0 * 1024.0), 'f', 1) + u" MiB"
                                    : QStringLiteral("unknown");
    std::fprintf(m_out, "startup: %s %lld ms, resident %s\n", qUtf8Printable(name),
        static_cast<long long>(elapsed), qUtf8Printable(memory));
    std::fflush(m_out);
}

} // namespace vantrel::app
