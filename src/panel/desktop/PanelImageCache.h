#pragma once

#include "async/Clock.h"
#include "async/Lifetime.h"
#include "panel/net/NetworkImageFetcher.h"

#include <QCache>
#include <QImage>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace vantrel::panel {

class ImageDecodeError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a picture decoded at both a width and a height fills that box: whole inside it, its other
// side shorter (contain), or over all of it, centred and cut to it (cover). Either way it keeps
// its own shape.
enum class ImageFit { contain, cover };

struct PanelImageCacheLimits {
    // Panel images (logos, carousel) change rarely; a month keeps start-up
    // free of downloads without keeping a stale logo forever.
    std::chrono::hours maxAge {24 * 30};
    qint64 maxBytes = 100 * 1024 * 1024;
    // Decoding caps: a panel image is outside input, and a small file can
    // declare a huge canvas. 40 megapixels is well above any screen.
    int maxSide = 16384;
    qint64 maxPixels = 40'000'000;
    // The decoded images kept in memory, in kilobytes.
    int maxDecodedKb = 32 * 1024;
};

// The file cache of panel images in one directory: one file per trimmed URL,
// re-downloaded after maxAge, oldest files dropped beyond maxBytes. Decoded
// images are kept in memory per URL and size for the screens.
class PanelImageCache final {
public:
    PanelImageCache(QString directory, PanelImageFetcher &fetcher, async::Clock &clock,
        PanelImageCacheLimits limits = {});

    // The local file of the image, from the cache or downloaded into it.
    // Throws std::invalid_argument("Image url is empty") for a blank URL.
    QCoro::Task<QString> getFile(QString url);
    // Removes the URL's file; a blank URL does nothing.
    void evict(const QString &url);

    // The file decoded at the given size, else at full size. One side alone keeps the aspect;
    // both sides make a box the picture fills by `fit`, never stretched. Throws ImageDecodeError.
    static QImage decode(const QString &file, std::optional<int> height, std::optional<int> width,
        const PanelImageCacheLimits &limits, ImageFit fit = ImageFit::contain);
    QImage provider(const QString &file, std::optional<int> height = {}, std::optional<int> width = {},
        ImageFit fit = ImageFit::contain) const
    {
        return decode(file, height, width, m_limits, fit);
    }

    // Downloads and decodes the image into the memory cache while `screen`
    // still exists. A decoding failure evicts the file, so a broken
    // download is fetched again next time, and is passed on.
    QCoro::Task<void> precache(QPointer<QObject> screen, QString url, std::optional<int> height = {},
        std::optional<int> width = {}, ImageFit fit = ImageFit::contain);
    std::optional<QImage> cachedImage(const QString &url, std::optional<int> height = {},
        std::optional<int> width = {}, ImageFit fit = ImageFit::contain) const;
    // Keeps an image decoded elsewhere for the next screen that asks at that size and fit.
    void keepDecoded(const QString &url, std::optional<int> height, std::optional<int> width,
        const QImage &image, ImageFit fit = ImageFit::contain);
    // Lets go of the decoded images (the window went to the tray).
    void clearDecoded() { m_decoded.clear(); }

    QString fileFor(const QString &url) const;

private:
    static QString decodedKey(
        const QString &url, std::optional<int> height, std::optional<int> width, ImageFit fit);

    QString m_directory;
    PanelImageFetcher &m_fetcher;
    async::Clock &m_clock;
    PanelImageCacheLimits m_limits;
    QCache<QString, QImage> m_decoded;
    // Last: it ends first, so a fetch or a decode that ends later leaves this cache alone.
    async::Lifetime m_lifetime;
};

} // namespace vantrel::panel
