#pragma once

#include "ui/kit/overlay/OverlayRoute.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vantrel::ui::kit {

// Where a pop-up of size `content` goes in an area of size `area` when its
// top-right corner is wanted at `anchor`: pushed left and up to keep 16
// free at the right and bottom edges, never past the left or top edge.
// Content wider (or taller) than the room sits at the left (top) edge.
QPointF overflowAwarePosition(QSizeF area, QSizeF content, QPointF anchor);

// The point a pop-up route places its content by; it moves the open
// pop-up when its target moves.
class PopupAnchor final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PopupAnchor)

public:
    using QObject::QObject;

    QPointF point() const { return m_point; }
    void setPoint(QPointF point);

signals:
    void moved();

private:
    QPointF m_point;
};

// A transparent route for menus: no scrim, the page stays visible behind,
// and a press outside the content (or Escape) closes it. The content fades,
// grows from its top-right corner and slides down into place. When its
// anchor goes (the widget that opened it was destroyed) the pop-up closes
// with nothing where it stood, and its content takes no more input.
class CommonPopupRoute final : public OverlayRoute {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonPopupRoute)

public:
    static constexpr motion::Duration kDuration {250};
    // The content's top-right corner relative to the anchor.
    static constexpr QPointF kAnchorShift {48, -8};

    CommonPopupRoute(QWidget *content, PopupAnchor *anchor);

    QRect placeContent(const QRect &area) const override;
    void paintContent(QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const override;
    // The anchor (and with it the pop-up's owner) was destroyed.
    bool isOrphaned() const { return m_orphaned; }

protected:
    void onCurrentChanged(bool current) override;

private:
    void anchorGone();
    void closeIfOrphaned();

    QPointer<PopupAnchor> m_anchor;
    // Where the anchor stood last, so a pop-up whose anchor went closes in
    // place rather than jumping to the corner.
    QPointF m_lastAnchor;
    bool m_orphaned = false;
};

// Builds a target (usually an icon button) that opens a pop-up beside
// itself; an open pop-up follows the target when the window is resized,
// and closes when the box is destroyed.
class CommonPopupBox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonPopupBox)

public:
    using Open = std::function<void(QPointF offset)>;
    using TargetBuilder = std::function<QWidget *(Open open)>;
    using PopupBuilder = std::function<QWidget *()>;

    CommonPopupBox(TargetBuilder targetBuilder, PopupBuilder popup, QWidget *parent = nullptr);
    ~CommonPopupBox() override;

    void open(QPointF offset = {});
    bool isOpen() const { return m_open; }
    QWidget *target() const { return m_target; }
    PopupAnchor &anchor() { return m_anchor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> openAndWait(QPointF offset);
    void updateOffset();
    void updateOffsetAfterLayout();

    QWidget *m_target;
    PopupBuilder m_popup;
    PopupAnchor m_anchor;
    QPointF m_offset;
    bool m_open = false;
    bool m_pendingUpdate = false;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace vantrel::ui::kit
