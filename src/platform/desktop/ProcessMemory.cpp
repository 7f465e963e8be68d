#include "platform/desktop/ProcessMemory.h"

#ifdef Q_OS_WIN
#include "win32/Win32Layer.h"
#else
#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantrel::platform {

std::optional<qint64> residentMemoryBytes()
{
#ifdef Q_OS_WIN
    const auto bytes = win32::workingSetBytes();
    if (!bytes) {
        return std::nullopt;
    }
    return static_cast<qint64>(*bytes);
#else
    // "size resident shared text lib data dt", in pages.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = statm.readLine(256).simplified().split(' ');
    bool ok = false;
    const qint64 pages = fields.value(1).toLongLong(&ok);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (!ok || pages < 0 || pageSize <= 0) {
        return std::nullopt;
    }
    return pages * static_cast<qint64>(pageSize);
#endif
}

void releaseFreeHeap()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void trimWorkingSet()
{
#ifdef Q_OS_WIN
    win32::trimWorkingSet();
#endif
}

} // namespace vantrel::platform
