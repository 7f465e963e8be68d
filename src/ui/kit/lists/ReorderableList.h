#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>

#include <functional>

class QTimer;
class QVBoxLayout;
class QVariantAnimation;

namespace vantrel::ui::kit {

// The scale of a dragged row at drag progress t (0 to 1): up to 1.02,
// eased in and out.
double commonProxyDecoratorScale(double t);

// A vertical list whose rows are reordered by press-and-hold and drag: the
// row lifts into a slightly enlarged copy that follows the pointer, the
// others make room, and the list scrolls when the pointer nears its top or
// bottom edge. It reports the move as (from, to) with `to` counted in the
// list before the row is taken out, so a move down reports one past the
// row it lands after.
class ReorderableList final : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReorderableList)

public:
    // Builds row `index`; `isDecorator` asks for the copy under the pointer.
    using RowBuilder = std::function<QWidget *(int index, bool isDecorator)>;
    using OnReorder = std::function<void(int from, int to)>;

    static constexpr async::Duration kHoldDelay {500};
    // How near an edge the pointer must be for the list to scroll, and how
    // far it scrolls per step.
    static constexpr int kEdgeZone = 48;
    static constexpr int kEdgeStep = 8;

    ReorderableList(RowBuilder builder, OnReorder onReorder, async::Clock &clock = async::systemClock(),
        QWidget *parent = nullptr);

    // Builds the rows anew for a list of this length.
    void setCount(int count);
    int count() const { return static_cast<int>(m_rows.size()); }
    QWidget *row(int index) const;
    void setInsets(QMargins insets);

    bool isDragging() const { return m_from >= 0 && m_copy != nullptr; }
    QWidget *dragCopy() const { return m_copy; }
    double dragScale() const;
    // Where the dragged row would land now, counted without it.
    int dropPosition() const { return m_position; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *row, int index);
    void startDrag();
    void moveDrag(QPoint viewportPoint);
    void endDrag();
    void cancelHold();
    void edgeScroll();

    RowBuilder m_builder;
    OnReorder m_onReorder;
    async::Clock &m_clock;
    QWidget *m_content;
    QVBoxLayout *m_layout;
    QList<QWidget *> m_rows;

    async::TimerHandle m_hold;
    int m_pressed = -1;
    QPoint m_pressPoint;
    QPointer<QWidget> m_pressWidget;
    int m_from = -1;
    int m_position = -1;
    int m_grabOffset = 0;
    QPoint m_pointer;
    QPointer<QWidget> m_copy;
    double m_lift = 0;
    QPointer<QVariantAnimation> m_liftAnimation;
    QTimer *m_edgeTimer;
};

} // namespace vantrel::ui::kit
