#pragma once

#include "ui/kit/overlay/OverlayRoute.h"

namespace vantrel::ui::panel {

// A modal sheet rising from the window's bottom edge whose content paints its own surface
// (a PanelModalSheetSurface), unlike the kit's bottom sheet that frames its content. The sheet
// is as wide as the window and as tall as its content, within the surface's share of the window.
class PanelBottomSheetRoute final : public kit::OverlayRoute {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelBottomSheetRoute)

public:
    static constexpr kit::motion::Duration kEnter {250};
    static constexpr kit::motion::Duration kExit {200};

    explicit PanelBottomSheetRoute(QWidget *content);

    QRect placeContent(const QRect &area) const override;
    void paintContent(QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const override;
};

} // namespace vantrel::ui::panel
