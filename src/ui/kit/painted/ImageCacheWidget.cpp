#include "ui/kit/painted/ImageCacheWidget.h"

#include "async/UncaughtError.h"
#include "ui/kit/painted/ImageFileCache.h"

#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace vantrel::ui::kit {

ImageCacheWidget::ImageCacheWidget(
    const QString &url, ImageFileCache &cache, QWidget *fallback, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
    , m_fallback(fallback)
{
    if (m_fallback != nullptr) {
        m_fallback->setParent(this);
        m_fallback->setGeometry(rect());
    }
    // The lookup runs on by itself; it checks that the widget still exists
    // after every wait.
    async::detach(load(QPointer<ImageCacheWidget>(this), cache, url));
}

ImageCacheWidget::~ImageCacheWidget() = default;

QCoro::Task<void> ImageCacheWidget::load(QPointer<ImageCacheWidget> self, ImageFileCache &cache, QString url)
{
    const std::optional<ImageFileCache::CachedFile> cached = co_await cache.cachedFile(url);
    if (self == nullptr) {
        co_return;
    }
    if (cached) {
        self->showFile(cached->path);
        if (cached->expiresAt > QDateTime::currentDateTimeUtc()) {
            co_return;
        }
    }
    const std::optional<QString> fresh = co_await cache.getFile(url, url);
    // A failed download leaves the fallback or the stale file.
    if (self != nullptr && fresh) {
        self->showFile(*fresh);
    }
}

void ImageCacheWidget::showFile(const QString &path)
{
    m_file = path;
    m_image = QImage();
    m_svg.reset();
    // Only the exact lower-case ending means a drawing.
    if (m_url.endsWith(QLatin1String(".svg"))) {
        auto svg = std::make_unique<QSvgRenderer>(path);
        if (svg->isValid()) {
            m_svg = std::move(svg);
        }
    } else {
        // Qt's image reader would also draw a drawing by its content; an
        // address without the ending is read by the bitmap decoders only.
        QImageReader reader(path);
        const QByteArray format = reader.format();
        // The file is outside input: a small one can declare a huge canvas.
        const QSize declared = reader.size();
        if (format != "svg" && format != "svgz" && declared.isValid() && declared.width() <= kMaxSide
            && declared.height() <= kMaxSide) {
            m_image = reader.read();
        }
    }
    if (m_fallback != nullptr) {
        m_fallback->setVisible(!showsImage());
    }
    update();
    emit fileChanged(path);
}

void ImageCacheWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_fallback != nullptr) {
        m_fallback->setGeometry(rect());
    }
}

void ImageCacheWidget::paintEvent(QPaintEvent *)
{
    if (!showsImage()) {
        return;
    }
    QPainter painter(this);
    paintImage(painter, QRectF(rect()));
}

void ImageCacheWidget::paintImage(QPainter &painter, const QRectF &box) const
{
    if (!showsImage()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    QSizeF drawn;
    if (m_svg != nullptr) {
        drawn = m_svg->defaultSize().isEmpty() ? box.size() : QSizeF(m_svg->defaultSize());
    } else {
        drawn = QSizeF(m_image.size());
    }
    drawn.scale(box.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), drawn);
    target.moveCenter(box.center());
    if (m_svg != nullptr) {
        m_svg->render(&painter, target);
    } else {
        painter.drawImage(target, m_image);
    }
    painter.restore();
}

} // namespace vantrel::ui::kit
