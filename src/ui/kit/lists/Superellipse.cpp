#include "ui/kit/lists/Superellipse.h"

#include <algorithm>

namespace vantrel::ui::kit {

namespace {

// How far a continuous corner reaches along each side, relative to the
// radius of the circular corner it stands for, and where its control
// points sit on that stretch.
constexpr double kReach = 1.28;
constexpr double kControl = 0.36;

} // namespace

QPainterPath superellipseRect(const QRectF &box, double top, double bottom)
{
    const double limit = std::min(box.width(), box.height()) / 2;
    const double t = std::min(top * kReach, limit);
    const double b = std::min(bottom * kReach, limit);
    const double l = box.left();
    const double r = box.right();
    const double y0 = box.top();
    const double y1 = box.bottom();
    QPainterPath path;
    path.moveTo(l + t, y0);
    path.lineTo(r - t, y0);
    if (t > 0) {
        path.cubicTo(r - t * kControl, y0, r, y0 + t * kControl, r, y0 + t);
    }
    path.lineTo(r, y1 - b);
    if (b > 0) {
        path.cubicTo(r, y1 - b * kControl, r - b * kControl, y1, r - b, y1);
    }
    path.lineTo(l + b, y1);
    if (b > 0) {
        path.cubicTo(l + b * kControl, y1, l, y1 - b * kControl, l, y1 - b);
    }
    path.lineTo(l, y0 + t);
    if (t > 0) {
        path.cubicTo(l, y0 + t * kControl, l + t * kControl, y0, l + t, y0);
    }
    path.closeSubpath();
    return path;
}

QPainterPath roundedEnds(const QRectF &box, double top, double bottom)
{
    const double limit = std::min(box.width(), box.height()) / 2;
    const double t = std::min(top, limit);
    const double b = std::min(bottom, limit);
    QPainterPath path;
    path.moveTo(box.left() + t, box.top());
    path.lineTo(box.right() - t, box.top());
    path.arcTo(QRectF(box.right() - 2 * t, box.top(), 2 * t, 2 * t), 90, -90);
    path.lineTo(box.right(), box.bottom() - b);
    path.arcTo(QRectF(box.right() - 2 * b, box.bottom() - 2 * b, 2 * b, 2 * b), 0, -90);
    path.lineTo(box.left() + b, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * b, 2 * b, 2 * b), 270, -90);
    path.lineTo(box.left(), box.top() + t);
    path.arcTo(QRectF(box.left(), box.top(), 2 * t, 2 * t), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace vantrel::ui::kit
