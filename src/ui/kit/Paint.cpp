#include "ui/kit/Paint.h"

#include <QFontMetricsF>
#include <QPainter>

namespace vantrel::ui::kit {

void paintTextLine(QPainter &painter, const QRectF &box, const TextStyle &style, const QString &text,
    QColor fallback, Qt::Alignment alignment)
{
    const QFont font = style.font();
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    painter.save();
    painter.setFont(font);
    painter.setPen(style.color.value_or(fallback));
    painter.drawText(box, static_cast<int>(alignment | Qt::TextSingleLine), shown);
    painter.restore();
}

void paintStateLayer(QPainter &painter, const QPainterPath &shape, QColor colour, double opacity)
{
    if (opacity <= 0) {
        return;
    }
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    painter.fillPath(shape, colour);
}

void paintFocusRing(QPainter &painter, const QRectF &box, double radius, QColor colour)
{
    constexpr double width = 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, width));
    painter.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
    painter.restore();
}

} // namespace vantrel::ui::kit
