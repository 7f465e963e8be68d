#include "platform/desktop/ProcessMemory.h"

#ifdef Q_OS_WIN
#include "win32/Win32Layer.h"
#else
#include <QByteArray>
#include <QFile>
#include <QList>

#include <sys/mman.h>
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

void trimResidentCode()
{
#ifdef Q_OS_WIN
    win32::trimWorkingSet();
#elif defined(Q_OS_LINUX)
#ifndef MADV_PAGEOUT
    constexpr int MADV_PAGEOUT = 21;
#endif
    // "start-end perms offset dev inode path". Only mappings of files that
    // this process cannot write: their pages are clean, so handing them back
    // costs nothing but a read when they are needed again.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return;
    }
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields.at(5).startsWith('/') || fields.at(1).contains('w')) {
            continue;
        }
        const QList<QByteArray> range = fields.at(0).split('-');
        bool startOk = false;
        bool endOk = false;
        const quintptr start = range.value(0).toULongLong(&startOk, 16);
        const quintptr end = range.value(1).toULongLong(&endOk, 16);
        if (startOk && endOk && end > start) {
            // An older system without it refuses, and the pages stay. The address is the
            // kernel's own, from the listing above.
            // NOLINTNEXTLINE(performance-no-int-to-ptr)
            ::madvise(reinterpret_cast<void *>(start), end - start, MADV_PAGEOUT);
        }
    }
#endif
}

} // namespace vantrel::platform
