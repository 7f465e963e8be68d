#pragma once

#include <QPainterPath>
#include <QRectF>

namespace vantrel::ui::kit {

// A rounded rectangle whose corners ease into the sides instead of meeting
// them with a sudden change of curvature, the smoother look the segmented
// bar and the swatches use.
QPainterPath continuousRoundedRect(const QRectF &rect, double radius);

} // namespace vantrel::ui::kit
