/*
 * Places and paints the two modal sheets, one sliding in from the right and one rising from the
 * bottom. Each route wraps the caller's content in a SheetSurface and hands that to OverlayRoute
 * with its barrier options and durations. After that, placeContent gives the resting box within an
 * area, and paintContent draws a picture of the content, shifted from that box by the part of the
 * transition still to run. The surface itself paints the background and edge beneath the content.
 */
#include "ui/kit/overlay/SheetRoutes.h"

#include "i18n/AppLocalizations.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/navigation/TransitionLayer.h"
#include "ui/kit/overlay/OverlayStyles.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

OverlayOptions sheetOptions(bool blur)
{
    OverlayOptions options;
    // An alpha of 138 out of 255 gives black at about 54 %.
    options.barrier = QColor(0, 0, 0, 138);
    options.blur = blur;
    options.barrierLabel = [](const i18n::AppLocalizations &l) { return l.scrim(); };
    return options;
}

} // namespace

ModalSideSheetRoute::ModalSideSheetRoute(
    QWidget *content, double maxWidth, bool blur, bool isScrollControlled)
    : OverlayRoute(
        RouteKind::sideSheet, new SheetSurface(content, SheetSurface::Edge::side),
        [blur] {
            OverlayOptions options = sheetOptions(blur);
            // The scrim darkens along the standard ease curve.
            options.barrierCurve = motion::cubicBezier(0.25, 0.1, 0.25, 1.0);
            return options;
        }(),
        kEnter, kExit)
    , m_maxWidth(maxWidth)
    , m_isScrollControlled(isScrollControlled)
{
}

QRect ModalSideSheetRoute::placeContent(const QRect &area) const
{
    // The width is settled first because the left edge follows from it. QRect::right() is the last
    // column inside, hence the + 1: an area of 1000 from 0 with a maximum of 360 gives 1000 - 360
    // = 640 as the left edge.
    const int width = static_cast<int>(std::floor(std::min(m_maxWidth, static_cast<double>(area.width()))));
    const QRect box(area.right() + 1 - width, area.top(), width, area.height());
    // Stored from a const method, so scrimClipInsets() reflects the latest placement and has no
    // sheet height before the first one.
    m_clipInsets = QMargins(0, 0, 0, box.height());
    return box;
}

void ModalSideSheetRoute::paintContent(
    QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const
{
    // At d = 0 the picture sits a full width to the right of its box, at d = 1 exactly on it.
    const double d = motion::standardDecelerate().valueForProgress(t);
    painter.save();
    painter.setClipRect(layer()->rect());
    paintSnapshot(painter, picture, box.topLeft() + QPointF((1.0 - d) * box.width(), 0), 1.0);
    painter.restore();
}

ModalBottomSheetRoute::ModalBottomSheetRoute(QWidget *content, bool isScrollControlled)
    : OverlayRoute(RouteKind::sheet, new SheetSurface(content, SheetSurface::Edge::bottom),
        sheetOptions(false), kEnter, kExit)
    , m_isScrollControlled(isScrollControlled)
{
}

QRect ModalBottomSheetRoute::placeContent(const QRect &area) const
{
    const SheetStyle style = sheetStyle(themeOf(layer()));
    const int width
        = static_cast<int>(std::min(style.bottomSheetMaxWidth, static_cast<double>(area.width())));
    // For an area 800 high the default share of 9/16 allows 450, a scroll-controlled sheet the
    // whole 800. Lower content keeps its own height.
    const double limit
        = m_isScrollControlled ? area.height() : area.height() * style.bottomSheetMaxHeightShare;
    const int height = std::min(preferredHeight(content(), width), static_cast<int>(limit));
    return {area.left() + (area.width() - width) / 2, area.bottom() + 1 - height, width, height};
}

void ModalBottomSheetRoute::paintContent(
    QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const
{
    const double d = motion::emphasizedDecelerate().valueForProgress(t);
    paintSnapshot(painter, picture, box.topLeft() + QPointF(0, (1.0 - d) * box.height()), 1.0);
}

SheetSurface::SheetSurface(QWidget *content, Edge edge)
    : m_content(content)
    , m_edge(edge)
{
    auto *layout = new QVBoxLayout(this);
    // Leaves the leftmost pixel column free, or the content would cover the outline drawn in
    // paintEvent.
    const int inset = edge == Edge::side ? 1 : 0;
    layout->setContentsMargins(inset, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    new ThemeListener(this, [this] { update(); });
}

void SheetSurface::paintEvent(QPaintEvent *)
{
    const SheetStyle style = sheetStyle(themeOf(this));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_edge == Edge::side) {
        painter.fillRect(rect(), style.background);
        // A rectangular outline of one pixel; only its left side shows.
        painter.setPen(QPen(style.outline, style.outlineWidth));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the half pixel puts a line of width 1 on whole pixels
        // inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    const double r = style.bottomSheetRadius;
    QPainterPath path;
    const QRectF box = rect();
    path.moveTo(box.left(), box.bottom() + 1);
    path.lineTo(box.left(), box.top() + r);
    path.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
    path.lineTo(box.right() + 1 - r, box.top());
    path.quadTo(QPointF(box.right() + 1, box.top()), QPointF(box.right() + 1, box.top() + r));
    path.lineTo(box.right() + 1, box.bottom() + 1);
    path.closeSubpath();
    painter.fillPath(path, themeOf(this).color(colour::Role::surfaceContainerLow));
}

} // namespace vantrel::ui::kit
