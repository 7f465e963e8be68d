#include "platform/CacheFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace vantrel::platform {

namespace {

// Downloads that finish together store on several workers at once. Their stores run one at a
// time, so no two count and remove the same files, and the files of stores that overlapped form
// one pass that none of them evicts: otherwise each could take the other's fresh file.
struct Passes {
    QMutex storing;
    QMutex state;
    int running = 0;
    QSet<QString> written;
};

Passes &passes()
{
    static Passes shared;
    return shared;
}

} // namespace

std::optional<QString> storeInCacheFolder(const QString &directory, const QString &path,
    const QByteArray &bytes, const QDateTime &stamp, qint64 maxBytes)
{
    Passes &pass = passes();
    {
        const QMutexLocker state(&pass.state);
        ++pass.running;
    }
    struct EndOfStore {
        Passes &pass;
        ~EndOfStore()
        {
            const QMutexLocker state(&pass.state);
            if (--pass.running == 0) {
                pass.written.clear();
            }
        }
    } end {pass};
    const QMutexLocker storing(&pass.storing);

    QDir().mkpath(directory);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        return out.errorString();
    }
    QFile stamped(path);
    if (stamped.open(QIODevice::ReadWrite)) {
        stamped.setFileTime(stamp, QFileDevice::FileModificationTime);
    }
    const QString kept = QFileInfo(path).absoluteFilePath();
    QSet<QString> written;
    {
        const QMutexLocker state(&pass.state);
        pass.written.insert(kept);
        written = pass.written;
    }

    QFileInfoList files = QDir(directory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    qint64 total = 0;
    for (const QFileInfo &file : files) {
        total += file.size();
    }
    std::sort(files.begin(), files.end(),
        [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    for (const QFileInfo &file : files) {
        if (total <= maxBytes) {
            break;
        }
        // A file stamped as late as this one finished with it (or after it): it belongs to the
        // same pass as much as one whose store overlapped this one. The folder may stay over
        // the cap until a later store finds older files.
        if (written.contains(file.absoluteFilePath()) || file.lastModified() >= stamp) {
            continue;
        }
        if (QFile::remove(file.absoluteFilePath())) {
            total -= file.size();
        }
    }
    return std::nullopt;
}

} // namespace vantrel::platform
