/*
 * Shows the picture a loader delivers, or a placeholder or error part in its place. Each change of
 * the loader runs sync(), which picks the part to show and drops the scaled copy when the picture
 * changes; painting rebuilds that copy when it is missing. The parts are child widgets, built on
 * first need and stretched over the whole widget.
 */
#include "ui/panel/common/PanelCachedImage.h"

#include <QPainter>
#include <QPainterPath>

namespace vantrel::ui::panel {

PanelCachedImage::PanelCachedImage(vantrel::panel::PanelImageCache &cache, Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_loader(new PanelImageLoader(cache, this))
{
    m_loader->setFit(m_options.fit);
    m_loader->setDecodeSize(m_options.cacheWidth, m_options.cacheHeight);
    connect(m_loader, &PanelImageLoader::changed, this, [this] { sync(); });
    connect(m_loader, &PanelImageLoader::ready, this, &PanelCachedImage::ready);
    connect(m_loader, &PanelImageLoader::failed, this, &PanelCachedImage::failed);
    // Comes after the connections: the loader's first setUrl reports a change even for an empty
    // URL, so sync() already builds the placeholder here.
    m_loader->setUrl(QString());
}

void PanelCachedImage::setUrl(const QString &url)
{
    m_loader->setUrl(url);
}

void PanelCachedImage::setDecodeSize(std::optional<int> width, std::optional<int> height)
{
    m_options.cacheWidth = width;
    m_options.cacheHeight = height;
    m_loader->setDecodeSize(width, height);
}

void PanelCachedImage::sync()
{
    switch (m_loader->status()) {
    case PanelImageLoader::Status::ready:
        m_shown = m_loader->image();
        // A null m_scaled is the sign for paintEvent to scale again; without this the former
        // picture would stay on screen.
        m_scaled = QPixmap();
        showPart(nullptr);
        break;
    case PanelImageLoader::Status::failed:
        m_shown = QImage();
        m_scaled = QPixmap();
        if (m_errorWidget == nullptr && m_options.error) {
            m_errorWidget = m_options.error(this, m_loader->errorText());
        }
        showPart(m_errorWidget);
        break;
    case PanelImageLoader::Status::empty:
    case PanelImageLoader::Status::loading:
        // Gapless spares the old picture during a load only; an empty URL clears it in either
        // mode.
        if (!(m_options.gapless && m_loader->status() == PanelImageLoader::Status::loading)) {
            m_shown = QImage();
            m_scaled = QPixmap();
        }
        if (m_shown.isNull()) {
            if (m_placeholder == nullptr && m_options.placeholder) {
                m_placeholder = m_options.placeholder(this);
            }
            showPart(m_placeholder);
        } else {
            showPart(nullptr);
        }
        break;
    }
    // A new error text needs a new error part.
    if (m_loader->status() != PanelImageLoader::Status::failed && m_errorWidget != nullptr) {
        // Deleted later, as the change may come from an event the part itself is handling; with
        // the pointer cleared, the next failure calls the builder again.
        m_errorWidget->deleteLater();
        m_errorWidget = nullptr;
    }
    update();
}

void PanelCachedImage::showPart(QWidget *part)
{
    // A null part hides both, which leaves the widget to the painted picture.
    for (QWidget *each : {m_placeholder.data(), m_errorWidget.data()}) {
        if (each != nullptr) {
            each->setVisible(each == part);
        }
    }
    if (part != nullptr) {
        part->setGeometry(rect());
        part->raise();
    }
}

void PanelCachedImage::resizeEvent(QResizeEvent *event)
{
    m_scaled = QPixmap();
    for (QWidget *each : {m_placeholder.data(), m_errorWidget.data()}) {
        if (each != nullptr) {
            each->setGeometry(rect());
        }
    }
    QWidget::resizeEvent(event);
}

void PanelCachedImage::paintEvent(QPaintEvent *)
{
    if (m_shown.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Scaling targets device pixels to stay sharp: a widget of 100 by 50 at ratio 1.5 asks for 150
    // by 75.
    const QSize target = (QSizeF(size()) * ratio).toSize();
    if (m_scaled.isNull()) {
        // Scaled once per size, not on every paint.
        const QImage scaled = m_shown.scaled(target,
            m_options.fit == PanelImageFit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
            m_options.smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
        m_scaled = QPixmap::fromImage(scaled);
        m_scaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_options.circle) {
        // The circle is centred: in a widget of 100 by 50 its side is 50 and it starts at x 25.
        const double side = std::min(width(), height());
        QPainterPath circle;
        circle.addEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
        painter.setClipPath(circle);
    }
    const QSizeF shown = QSizeF(m_scaled.size()) / ratio;
    // With cover the offset may be negative: a square picture in a widget of 100 by 50 is drawn
    // 100 by 100 from y -25, losing 25 at top and bottom. With contain it is 50 by 50 from x 25.
    painter.drawPixmap(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), m_scaled);
}

} // namespace vantrel::ui::panel
