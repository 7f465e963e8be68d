#include "ui/kit/navigation/TransitionLayer.h"

#include <QLayout>
#include <QPainter>

namespace vantrel::ui::kit {

TransitionLayer::TransitionLayer(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    hide();
}

void TransitionLayer::showFrame(Frame frame)
{
    m_frame = std::move(frame);
    if (QWidget *area = parentWidget()) {
        setGeometry(area->rect());
    }
    if (isHidden()) {
        show();
    }
    raise();
    update();
}

void TransitionLayer::end()
{
    m_frame = nullptr;
    hide();
}

QPixmap TransitionLayer::snapshot(QWidget *widget)
{
    if (widget == nullptr || widget->size().isEmpty()) {
        return {};
    }
    widget->ensurePolished();
    if (QLayout *layout = widget->layout()) {
        layout->activate();
    }
    return widget->grab();
}

void TransitionLayer::paintEvent(QPaintEvent *)
{
    if (!m_frame) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_frame(painter, rect());
}

void paintSnapshot(
    QPainter &painter, const QPixmap &picture, QPointF topLeft, double opacity, double scale, QPointF origin)
{
    if (picture.isNull() || opacity <= 0 || scale <= 0) {
        return;
    }
    painter.save();
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    painter.translate(topLeft + origin);
    painter.scale(scale, scale);
    painter.translate(-origin);
    // A grab is taken at the device pixel ratio; draw it at logical size.
    const QSizeF logical = picture.deviceIndependentSize();
    painter.drawPixmap(QRectF(QPointF(0, 0), logical), picture, QRectF(picture.rect()));
    painter.restore();
}

} // namespace vantrel::ui::kit
