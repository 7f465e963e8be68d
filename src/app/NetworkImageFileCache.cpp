/*
 * Keeps downloaded pictures as files in one folder, each named by a digest of its key. A lookup
 * reads just the file system and gives the path with an expiry worked out from the file's
 * modification time. A fetch goes through the single-flight table into a download, whose body a
 * worker then writes to the path that a later lookup computes again. Failed fetches come back as
 * an empty result, while the end of the cache's lifetime leaves a download as a cancellation
 * exception.
 */
#include "app/NetworkImageFileCache.h"

#include "async/RunOnWorker.h"
#include "platform/CacheFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace vantrel::app {

namespace {

// The store call returns an optional that is empty on success, so the test is turned round to give
// true for a stored file. All arguments are values, so the worker does not reach into the cache
// object.
bool storeFile(QString directory, QString path, QByteArray bytes, QDateTime stamp, qint64 maxBytes)
{
    return !platform::storeInCacheFolder(directory, path, bytes, stamp, maxBytes).has_value();
}

} // namespace

NetworkImageFileCache::NetworkImageFileCache(QString directory, platform::http::HttpClient &http,
    async::Clock &clock, NetworkImageFileCacheLimits limits)
    : m_directory(std::move(directory))
    , m_http(http)
    , m_clock(clock)
    , m_limits(limits)
{
}

QString NetworkImageFileCache::fileFor(const QString &key) const
{
    // The address is outside input: only its digest names a file.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    // The name is 64 hexadecimal digits, so slashes or dots in a key cannot lead out of the
    // folder.
    return QDir(m_directory).filePath(QString::fromLatin1(digest.toHex()));
}

QCoro::Task<std::optional<ui::kit::ImageFileCache::CachedFile>> NetworkImageFileCache::cachedFile(QString key)
{
    const QFileInfo file(fileFor(key));
    // An empty key also has a digest and hence a path, so it is refused by its own test.
    if (key.isEmpty() || !file.exists()) {
        co_return std::nullopt;
    }
    const auto maxAge = std::chrono::duration_cast<std::chrono::seconds>(m_limits.maxAge).count();
    // An expired file is still returned, with the time that tells the caller so. With the default
    // of 168 hours, 604800 seconds are added: a file modified at noon on the 1st expires at noon
    // UTC on the 8th.
    co_return CachedFile {file.absoluteFilePath(), file.lastModified().toUTC().addSecs(maxAge)};
}

QCoro::Task<std::optional<QString>> NetworkImageFileCache::getFile(QString url, QString key)
{
    if (key.isEmpty()) {
        co_return std::nullopt;
    }
    // The lambda is no coroutine itself: download takes both strings by value, so its frame keeps
    // them after the lambda is gone.
    auto run = m_downloads.run(key, [this, url, key] { return download(url, key); });
    co_return co_await run;
}

QCoro::Task<std::optional<QString>> NetworkImageFileCache::download(QString url, QString key)
{
    // Taken before the first wait. The token holds its own share of the state, so it can be asked
    // after a wait even if the cache is gone, before a member is touched.
    const async::CancellationToken alive = m_lifetime.token();
    const QUrl address(url);
    // Only web addresses are fetched; anything else is not a picture we can load.
    if (!address.isValid()
        || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        co_return std::nullopt;
    }
    platform::http::HttpRequest request;
    request.url = address;
    request.limits = m_limits.request;
    request.cancel = alive;
    platform::http::HttpResponse response;
    try {
        auto sent = m_http.send(std::move(request));
        response = co_await sent;
        alive.throwIfCancelled();
    } catch (const std::exception &) {
        // Keeps a cancelled download from passing as an ordinary failure.
        alive.throwIfCancelled();
        // A failed download leaves whatever was shown; the next look tries again.
        co_return std::nullopt;
    }
    // A 204, or a 200 without a body, is refused too; stored, it would count as a picture until it
    // expired.
    if (response.status < 200 || response.status > 299 || response.body.isEmpty()) {
        co_return std::nullopt;
    }
    const QString path = fileFor(key);
    auto store = async::runOnWorker(
        storeFile, m_directory, path, response.body, m_clock.currentDateTime(), m_limits.maxBytes);
    const bool stored = co_await store;
    alive.throwIfCancelled();
    if (!stored) {
        co_return std::nullopt;
    }
    co_return path;
}

} // namespace vantrel::app
