/*
 * Places a modal sheet at the bottom of the window area and slides a picture of it up or down as
 * the transition progresses.
 */
#include "ui/panel/common/PanelBottomSheetRoute.h"

#include "i18n/AppLocalizations.h"
#include "ui/kit/Motion.h"
#include "ui/kit/navigation/TransitionLayer.h"
#include "ui/panel/common/PanelModalSheetSurface.h"

#include <algorithm>

namespace vantrel::ui::panel {

namespace {

kit::OverlayOptions panelSheetOptions()
{
    kit::OverlayOptions options;
    options.barrier = QColor(0, 0, 0, 138);
    options.barrierLabel = [](const i18n::AppLocalizations &l) { return l.scrim(); };
    return options;
}

} // namespace

PanelBottomSheetRoute::PanelBottomSheetRoute(QWidget *content)
    : OverlayRoute(kit::RouteKind::sheet, content, panelSheetOptions(), kEnter, kExit)
{
}

QRect PanelBottomSheetRoute::placeContent(const QRect &area) const
{
    // The lift comes off the room for the sheet. In an area 800 high from top 0, a lift of 100 and
    // a maximum of 720 leave a limit of 700; content wanting 500 then spans 200 to 700. The lift
    // is capped at the area's height so that the limit cannot turn negative through it.
    int limit = area.height();
    int lift = 0;
    if (const auto *surface = qobject_cast<const PanelModalSheetSurface *>(content())) {
        lift = std::min(surface->bottomLift(), area.height());
        limit = std::min(surface->maxHeight(area.height()), area.height() - lift);
    }
    const int height = std::min(preferredHeight(content(), area.width()), limit);
    // QRect::bottom() is the last row inside the area, hence the + 1.
    return {area.left(), area.bottom() + 1 - lift - height, area.width(), height};
}

void PanelBottomSheetRoute::paintContent(
    QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const
{
    const double d = kit::motion::emphasizedDecelerate().valueForProgress(t);
    kit::paintSnapshot(painter, picture, box.topLeft() + QPointF(0, (1.0 - d) * box.height()), 1.0);
}

} // namespace vantrel::ui::panel
