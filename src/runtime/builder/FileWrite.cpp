/*
 * Writes through QSaveFile, which fills a temporary file and puts it in the target's place only on
 * commit, so a failure before that keeps the old content.
 */
#include "FileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace vantrel::runtime {

void writeFileWhole(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(
            "Cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    }
}

} // namespace vantrel::runtime
