/*
 * Keeps pictures in two layers: downloaded files named by a hash of their URL, and decoded images
 * in memory, bounded by a cost in kilobytes. precache goes through both: getFile finds or
 * downloads the file, a worker decodes it, and keepDecoded stores the result for cachedImage,
 * which looks only in memory. The coroutines check the lifetime token after their awaits, before
 * they touch members again.
 */
#include "panel/desktop/PanelImageCache.h"

#include "async/RunOnWorker.h"
#include "platform/CacheFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace vantrel::panel {

namespace {

// A failed write is a failed fetch: the picture is not shown from a file that is not there.
void storeFile(QString directory, QString path, QByteArray bytes, QDateTime stamp, qint64 maxBytes)
{
    if (const auto failure = platform::storeInCacheFolder(directory, path, bytes, stamp, maxBytes)) {
        throw ImageFetchError("The image could not be written to the cache: " + failure->toStdString());
    }
}

} // namespace

PanelImageCache::PanelImageCache(
    QString directory, PanelImageFetcher &fetcher, async::Clock &clock, PanelImageCacheLimits limits)
    : m_directory(std::move(directory))
    , m_fetcher(fetcher)
    , m_clock(clock)
    , m_limits(limits)
{
    m_decoded.setMaxCost(m_limits.maxDecodedKb);
}

QString PanelImageCache::fileFor(const QString &url) const
{
    // The hex digest holds no path separators, and trimming lets a URL with stray spaces share the
    // same file.
    const QByteArray digest = QCryptographicHash::hash(url.trimmed().toUtf8(), QCryptographicHash::Sha256);
    return QDir(m_directory).filePath(QString::fromLatin1(digest.toHex()));
}

QCoro::Task<QString> PanelImageCache::getFile(QString url)
{
    const async::CancellationToken alive = m_lifetime.token();
    const QString key = url.trimmed();
    if (key.isEmpty()) {
        throw std::invalid_argument("Image url is empty");
    }
    const QString path = fileFor(key);
    const QDateTime now = m_clock.currentDateTime();
    const QFileInfo existing(path);
    if (existing.exists()) {
        const qint64 ageSeconds = existing.lastModified().secsTo(now);
        // Strictly below the limit: with a maxAge of 60 s, a file aged 59 s is used and one aged
        // 60 s is fetched again. A modification time in the future gives a negative age and counts
        // as fresh.
        if (ageSeconds < std::chrono::duration_cast<std::chrono::seconds>(m_limits.maxAge).count()) {
            co_return path;
        }
    }
    auto download = m_fetcher.fetch(key);
    const QByteArray bytes = co_await download;
    alive.throwIfCancelled();
    auto store = async::runOnWorker(storeFile, m_directory, path, bytes, now, m_limits.maxBytes);
    co_await store;
    alive.throwIfCancelled();
    co_return path;
}

void PanelImageCache::evict(const QString &url)
{
    if (url.trimmed().isEmpty()) {
        return;
    }
    QFile::remove(fileFor(url));
    // The newline ends the URL part of a key, so evicting "pic/1" leaves the entries of "pic/10"
    // alone.
    const QString prefix = url.trimmed() + u'\n';
    for (const QString &key : m_decoded.keys()) {
        if (key.startsWith(prefix)) {
            m_decoded.remove(key);
        }
    }
}

QImage PanelImageCache::decode(const QString &file, std::optional<int> height, std::optional<int> width,
    const PanelImageCacheLimits &limits, ImageFit fit)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    // The declared canvas is checked before any pixel is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        throw ImageDecodeError("The image cannot be read: " + reader.errorString().toStdString());
    }
    // Widened to 64 bits first: 50000 x 50000 would overflow an int.
    if (size.width() > limits.maxSide || size.height() > limits.maxSide
        || qint64(size.width()) * size.height() > limits.maxPixels) {
        throw ImageDecodeError("The image is larger than the decoding limit");
    }
    // Sizes are worked out as the picture is shown: a picture its orientation tag turns a
    // quarter is read with its sides swapped.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    // The flag is also part of the 270-degree and mirrored quarter turns, so those swap sides too.
    const QSize shown = turned ? size.transposed() : size;
    std::optional<QSize> box;
    if (height || width) {
        const auto clampSide = [&](int side) { return std::clamp(side, 1, limits.maxSide); };
        // Both sides shrink by one factor when either passes the side limit: clamping each on
        // its own would stretch a picture of extreme shape.
        const auto withinSides = [&](double w, double h) {
            // With maxSide 4000, 8000 x 2000 gets factor 0.5 and becomes 4000 x 1000. A side that
            // scaling rounded down to 0 divides to infinity, which leaves the factor alone, and is
            // then raised to 1.
            const double factor = std::min({1.0, limits.maxSide / w, limits.maxSide / h});
            return QSize(std::max(1, int(w * factor)), std::max(1, int(h * factor)));
        };
        QSize target;
        if (height && width) {
            box = QSize(clampSide(*width), clampSide(*height));
            // Never stretched: whole inside the box, or over all of it and cut to it below.
            target = shown.scaled(
                *box, fit == ImageFit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
            target = withinSides(target.width(), target.height());
        } else if (width) {
            const int w = clampSide(*width);
            target = withinSides(w, double(shown.height()) * w / shown.width());
        } else {
            const int h = clampSide(*height);
            target = withinSides(double(shown.width()) * h / shown.height(), h);
        }
        // An asked-for size is bounded like a declared one: scaling up a
        // tiny image to a huge canvas costs as much memory as decoding one.
        const qint64 pixels = qint64(target.width()) * target.height();
        if (pixels > limits.maxPixels) {
            // The root, because the factor applies to both sides: 2000 x 2000 under a limit of
            // 1,000,000 pixels gives 0.5, hence 1000 x 1000.
            const double shrink = std::sqrt(double(limits.maxPixels) / double(pixels));
            target = QSize(
                std::max(1, int(target.width() * shrink)), std::max(1, int(target.height() * shrink)));
            // The box follows by the same factor, or the cut below would take in more of the
            // picture than was asked for.
            if (box) {
                box = QSize(
                    std::max(1, int(box->width() * shrink)), std::max(1, int(box->height() * shrink)));
            }
        }
        // The reader scales before it applies the orientation, so the size goes back to the stored
        // sides.
        reader.setScaledSize(turned ? target.transposed() : target);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw ImageDecodeError("The image cannot be decoded: " + reader.errorString().toStdString());
    }
    if (box && fit == ImageFit::cover) {
        // The middle of the picture, the box's shape.
        const QSize cut = box->boundedTo(image.size());
        // A 400 x 300 picture covering a 100 x 100 box is read as 133 x 100 and cut from x = 16.
        // The cut is bounded by the image, which the side limit may have left smaller than the
        // box.
        image = image.copy((image.width() - cut.width()) / 2, (image.height() - cut.height()) / 2,
            cut.width(), cut.height());
    }
    return image;
}

QString PanelImageCache::decodedKey(
    const QString &url, std::optional<int> height, std::optional<int> width, ImageFit fit)
{
    // Height 40 without a width, not covering, ends in "40xf". The key holds the requested sizes,
    // not the resulting ones, so a lookup must repeat the same request.
    return url.trimmed() + u'\n' + (height ? QString::number(*height) : QString()) + u'x'
        + (width ? QString::number(*width) : QString()) + (fit == ImageFit::cover ? u'c' : u'f');
}

QCoro::Task<void> PanelImageCache::precache(
    QPointer<QObject> screen, QString url, std::optional<int> height, std::optional<int> width, ImageFit fit)
{
    const async::CancellationToken alive = m_lifetime.token();
    if (url.trimmed().isEmpty()) {
        co_return;
    }
    auto fileTask = getFile(url);
    const QString file = co_await fileTask;
    alive.throwIfCancelled();
    if (!screen) {
        co_return;
    }
    QImage image;
    try {
        auto decoding = async::runOnWorker(decode, file, height, width, m_limits, fit);
        image = co_await decoding;
        alive.throwIfCancelled();
    } catch (...) {
        // Comes before evict, which uses members. Evicting makes the next attempt download again
        // instead of failing on the same file until it expires.
        alive.throwIfCancelled();
        evict(url);
        throw;
    }
    if (screen) {
        keepDecoded(url, height, width, image, fit);
    }
}

void PanelImageCache::keepDecoded(const QString &url, std::optional<int> height, std::optional<int> width,
    const QImage &image, ImageFit fit)
{
    if (image.isNull()) {
        return;
    }
    // A 10 x 10 image of 400 bytes would round to 0 and escape the limit, so it costs 1.
    const auto costKb = std::max<qint64>(1, image.sizeInBytes() / 1024);
    m_decoded.insert(
        decodedKey(url, height, width, fit), new QImage(image), int(std::min<qint64>(costKb, INT_MAX)));
}

std::optional<QImage> PanelImageCache::cachedImage(
    const QString &url, std::optional<int> height, std::optional<int> width, ImageFit fit) const
{
    if (const QImage *image = m_decoded.object(decodedKey(url, height, width, fit))) {
        // Returned as a copy, since the cache owns the object and may delete it on a later insert.
        return *image;
    }
    return std::nullopt;
}

} // namespace vantrel::panel
