#include "platform/CacheFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace vantrel::platform {

std::optional<QString> storeInCacheFolder(const QString &directory, const QString &path,
    const QByteArray &bytes, const QDateTime &stamp, qint64 maxBytes)
{
    QDir().mkpath(directory);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        return out.errorString();
    }
    QFile stamped(path);
    if (stamped.open(QIODevice::ReadWrite)) {
        stamped.setFileTime(stamp, QFileDevice::FileModificationTime);
    }

    QFileInfoList files = QDir(directory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    qint64 total = 0;
    for (const QFileInfo &file : files) {
        total += file.size();
    }
    std::sort(files.begin(), files.end(),
        [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    const QString kept = QFileInfo(path).absoluteFilePath();
    for (const QFileInfo &file : files) {
        if (total <= maxBytes) {
            break;
        }
        if (file.absoluteFilePath() != kept && QFile::remove(file.absoluteFilePath())) {
            total -= file.size();
        }
    }
    return std::nullopt;
}

} // namespace vantrel::platform
