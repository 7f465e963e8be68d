#pragma once

#include <QPainterPath>
#include <QRectF>

namespace vantrel::ui::kit {

// A rectangle whose corners curve continuously into the sides (no sudden
// change of curvature where a circle arc would meet the edge). The top two
// corners take `top`, the bottom two `bottom`; 0 gives a square corner.
QPainterPath superellipseRect(const QRectF &box, double top, double bottom);

// A rounded rectangle with separate radii at the top and at the bottom.
QPainterPath roundedEnds(const QRectF &box, double top, double bottom);

} // namespace vantrel::ui::kit
