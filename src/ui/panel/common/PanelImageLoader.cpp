#include "ui/panel/common/PanelImageLoader.h"

#include "async/RunOnWorker.h"
#include "async/UncaughtError.h"
#include "panel/desktop/PanelImageCache.h"

namespace vantrel::ui::panel {

namespace {

QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

PanelImageLoader::PanelImageLoader(vantrel::panel::PanelImageCache &cache, QObject *parent)
    : QObject(parent)
    , m_cache(cache)
{
}

void PanelImageLoader::setDecodeSize(std::optional<int> width, std::optional<int> height)
{
    if (width == m_width && height == m_height) {
        return;
    }
    m_width = width;
    m_height = height;
    // A URL that failed stays failed; one shown or on its way is decoded again at the new size,
    // keeping the picture it has until then. A load under way takes the latest size up when it
    // ends, so sizes that come and go meanwhile are never decoded.
    if (m_url.isEmpty() || m_status == Status::failed || m_generation == 0 || m_loading) {
        return;
    }
    // Nor are the sizes of one burst (a box laid out step by step before the event loop runs
    // again): the decode starts on the next turn, at the size the box has then. Started at
    // once, a small picture's decode may end before the next size comes, and each size of the
    // burst would be decoded in turn.
    m_loading = true;
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation] {
            if (!isCurrent(generation)) {
                return;
            }
            m_loading = false;
            showOrLoad();
        },
        Qt::QueuedConnection);
}

void PanelImageLoader::setUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed == m_url && m_generation != 0) {
        return;
    }
    m_url = trimmed;
    ++m_generation;
    m_loading = false;
    m_reportedReady.clear();
    m_reportedError.clear();
    m_evicted.clear();
    m_image = QImage();
    m_error.clear();
    if (m_url.isEmpty()) {
        m_status = Status::empty;
        emit changed();
        return;
    }
    showOrLoad();
}

void PanelImageLoader::showOrLoad()
{
    // Decoded before by another screen: shown at once, without a placeholder in between.
    if (auto decoded = m_cache.cachedImage(m_url, m_height, m_width, m_fit)) {
        finishReady(std::move(*decoded));
        return;
    }
    m_status = Status::loading;
    m_loading = true;
    emit changed();
    async::detach(load(this, m_cache, m_generation, m_url, m_width, m_height, m_fit));
}

void PanelImageLoader::loadLatest(std::optional<int> width, std::optional<int> height)
{
    m_loading = false;
    if (width != m_width || height != m_height) {
        showOrLoad();
    }
}

QCoro::Task<void> PanelImageLoader::load(QPointer<PanelImageLoader> loader,
    vantrel::panel::PanelImageCache &cache, quint64 generation, QString url, std::optional<int> width,
    std::optional<int> height, vantrel::panel::ImageFit fit)
{
    QString file;
    try {
        file = co_await cache.getFile(url);
    } catch (...) {
        if (loader && loader->isCurrent(generation)) {
            loader->m_loading = false;
            loader->finishFailed(failureText(std::current_exception()));
        }
        co_return;
    }
    if (!loader || !loader->isCurrent(generation)) {
        co_return;
    }
    // The size may have moved on while the file came: the latest one is decoded.
    width = loader->m_width;
    height = loader->m_height;
    QImage image;
    try {
        // The cache's own decoding caps: a small file may declare a huge canvas.
        image = co_await async::runOnWorker(vantrel::panel::PanelImageCache::decode, file, height, width,
            vantrel::panel::PanelImageCacheLimits {}, fit);
    } catch (...) {
        if (loader && loader->isCurrent(generation)) {
            loader->m_loading = false;
            loader->finishFailed(failureText(std::current_exception()));
        }
        co_return;
    }
    if (!loader) {
        co_return;
    }
    // Kept even when this loader has moved on to another URL: the next screen that shows the
    // picture at this size skips the decode and the placeholder.
    cache.keepDecoded(url, height, width, image, fit);
    if (loader->isCurrent(generation)) {
        loader->finishReady(std::move(image));
        loader->loadLatest(width, height);
    }
}

void PanelImageLoader::finishReady(QImage image)
{
    m_image = std::move(image);
    m_status = Status::ready;
    emit changed();
    report(true);
}

void PanelImageLoader::finishFailed(const QString &error)
{
    if (m_evicted != m_url) {
        m_evicted = m_url;
        m_cache.evict(m_url);
    }
    m_error = error;
    m_status = Status::failed;
    emit changed();
    report(false);
}

void PanelImageLoader::report(bool success)
{
    QString &reported = success ? m_reportedReady : m_reportedError;
    if (reported == m_url) {
        return;
    }
    reported = m_url;
    const quint64 generation = m_generation;
    // After the frame that shows the change, and only if the URL is still the current one.
    QMetaObject::invokeMethod(
        this,
        [this, generation, success] {
            if (!isCurrent(generation)) {
                return;
            }
            if (success) {
                emit ready(m_url);
            } else {
                emit failed(m_url, m_error);
            }
        },
        Qt::QueuedConnection);
}

} // namespace vantrel::ui::panel
