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
    // Each mapping opens with "start-end perms offset dev inode path", then its figures. Only
    // mappings of files that this process cannot write and has no private copy of a page in
    // ("Anonymous: 0") are let go: their pages are the file's own, so dropping them loses
    // nothing and a touch maps them back from the file cache. A read-only mapping with
    // private pages (relocated data made read-only after loading) would lose its changes,
    // so it stays. Dropping, not paging out: a page that other programs or the file cache
    // share stays resident for a page-out, and would still count here.
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return;
    }
    const QList<QByteArray> lines = smaps.readAll().split('\n');
    quintptr start = 0;
    quintptr end = 0;
    bool fileOnly = false;
    bool copied = true;
    const auto drop = [&] {
        if (fileOnly && !copied && end > start) {
            // The address is the kernel's own, from the listing above.
            // NOLINTNEXTLINE(performance-no-int-to-ptr)
            ::madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
        }
    };
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const QByteArray &first = fields.at(0);
        if (first.endsWith(':')) {
            if (first == "Anonymous:") {
                copied = fields.value(1) != "0";
            }
            continue;
        }
        drop();
        const QList<QByteArray> range = first.split('-');
        bool startOk = false;
        bool endOk = false;
        start = range.value(0).toULongLong(&startOk, 16);
        end = range.value(1).toULongLong(&endOk, 16);
        fileOnly = startOk && endOk && range.size() == 2 && fields.size() >= 6 && fields.at(5).startsWith('/')
            && !fields.at(1).contains('w');
        copied = true;
    }
    drop();
#endif
}

} // namespace vantrel::platform
