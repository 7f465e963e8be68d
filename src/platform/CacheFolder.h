#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vantrel::platform {

// Writes the bytes atomically into a folder of downloaded files, stamps them with the download
// time (expiry runs on the client's clock, not the file system's), then drops the oldest other
// files until the folder is within the cap. Blocking: call it on a worker. The reason on failure.
std::optional<QString> storeInCacheFolder(const QString &directory, const QString &path,
    const QByteArray &bytes, const QDateTime &stamp, qint64 maxBytes);

} // namespace vantrel::platform
