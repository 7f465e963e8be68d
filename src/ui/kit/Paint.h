#pragma once

#include "ui/kit/TextStyle.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace vantrel::ui::kit {

// Draws one line of text in the style, cut with an ellipsis when it does
// not fit; `fallback` is the colour of a style without one.
void paintTextLine(QPainter &painter, const QRectF &box, const TextStyle &style, const QString &text,
    QColor fallback, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// The translucent layer of hover, focus and press over a part's shape.
void paintStateLayer(QPainter &painter, const QPainterPath &shape, QColor colour, double opacity);

// The keyboard focus ring, drawn along the inside of the box.
void paintFocusRing(QPainter &painter, const QRectF &box, double radius, QColor colour);

} // namespace vantrel::ui::kit
