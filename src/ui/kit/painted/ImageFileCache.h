#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vantrel::ui::kit {

// The file cache for network images the kit's image parts read from. The
// program serves it from its own image cache; the kit only asks.
class ImageFileCache {
public:
    struct CachedFile {
        QString path;
        QDateTime expiresAt;
    };

    virtual ~ImageFileCache() = default;

    // The file stored under the key, fresh or stale, or nothing.
    virtual QCoro::Task<std::optional<CachedFile>> cachedFile(QString key) = 0;
    // Downloads the address into the cache under the key; the stored file's
    // path, or nothing when the download failed.
    virtual QCoro::Task<std::optional<QString>> getFile(QString url, QString key) = 0;

protected:
    ImageFileCache() = default;
    ImageFileCache(const ImageFileCache &) = default;
    ImageFileCache &operator=(const ImageFileCache &) = default;
};

} // namespace vantrel::ui::kit
