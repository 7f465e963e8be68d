#include "ui/kit/painted/ContinuousShape.h"

#include <algorithm>

namespace vantrel::ui::kit {

QPainterPath continuousRoundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    if (rect.isEmpty()) {
        return path;
    }
    // The curve starts 1.28 radii from the corner and its handles sit closer
    // to the corner than a circle's would; that spreads the bend over a
    // longer stretch. Both are cut to half the shorter side so a small box
    // becomes a clean pill or circle.
    const double limit = std::min(rect.width(), rect.height()) / 2;
    const double reach = std::min(radius * 1.28, limit);
    // At full reach the sides vanish; circle handles keep that case round.
    const double handle = reach * (radius * 1.28 >= limit ? 0.4477 : 0.36);
    const double l = rect.left();
    const double t = rect.top();
    const double r = rect.right();
    const double b = rect.bottom();
    if (reach <= 0) {
        path.addRect(rect);
        return path;
    }
    path.moveTo(l + reach, t);
    path.lineTo(r - reach, t);
    path.cubicTo(r - handle, t, r, t + handle, r, t + reach);
    path.lineTo(r, b - reach);
    path.cubicTo(r, b - handle, r - handle, b, r - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + handle, b, l, b - handle, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + handle, l + handle, t, l + reach, t);
    path.closeSubpath();
    return path;
}

} // namespace vantrel::ui::kit
