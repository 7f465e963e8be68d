#pragma once

#include "ui/kit/overlay/OverlayRoute.h"

namespace vantrel::ui::kit {

// The sheet that slides in from the right edge of wide windows: full
// height, as wide as `maxWidth` allows but never wider than the area, over
// a scrim that darkens to 54 %.
class ModalSideSheetRoute final : public OverlayRoute {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModalSideSheetRoute)

public:
    static constexpr motion::Duration kEnter {300};
    static constexpr motion::Duration kExit {200};

    // `content` is framed by the sheet's surface and edge.
    ModalSideSheetRoute(QWidget *content, double maxWidth, bool blur, bool isScrollControlled = false);

    double maxWidth() const { return m_maxWidth; }
    bool isScrollControlled() const { return m_isScrollControlled; }
    // The scrim's clip insets: the sheet's height at the bottom.
    QMargins scrimClipInsets() const { return m_clipInsets; }

    QRect placeContent(const QRect &area) const override;
    void paintContent(QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const override;

private:
    double m_maxWidth;
    bool m_isScrollControlled;
    mutable QMargins m_clipInsets;
};

// The modal bottom sheet of narrow windows: as wide as the window (up to
// the sheet's own limit), as high as its content, rising from the bottom.
class ModalBottomSheetRoute final : public OverlayRoute {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModalBottomSheetRoute)

public:
    static constexpr motion::Duration kEnter {250};
    static constexpr motion::Duration kExit {200};

    ModalBottomSheetRoute(QWidget *content, bool isScrollControlled);

    QRect placeContent(const QRect &area) const override;
    void paintContent(QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const override;

private:
    bool m_isScrollControlled;
};

// The surface a sheet's content sits on: the sheet colour, and either the
// side sheet's hairline edge or the bottom sheet's rounded top.
class SheetSurface final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SheetSurface)

public:
    enum class Edge { side, bottom };

    SheetSurface(QWidget *content, Edge edge);

    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
    Edge m_edge;
};

} // namespace vantrel::ui::kit
