#include "ui/kit/lists/ReorderableList.h"

#include "ui/kit/Motion.h"
#include "ui/kit/lists/ScrollBehavior.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScroller>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::kit {

namespace {

// The lifted copy of a row: its picture, scaled about its centre.
class DragCopy final : public QWidget {
public:
    DragCopy(QPixmap picture, std::function<double()> scale, QWidget *parent)
        : QWidget(parent)
        , m_picture(std::move(picture))
        , m_scale(std::move(scale))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const qreal ratio = m_picture.devicePixelRatio();
        resize(static_cast<int>(m_picture.width() / ratio), static_cast<int>(m_picture.height() / ratio));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double scale = m_scale();
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        painter.translate(-width() / 2.0, -height() / 2.0);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    std::function<double()> m_scale;
};

} // namespace

double commonProxyDecoratorScale(double t)
{
    // The standard ease-in-out curve.
    static const QEasingCurve easeInOut = motion::cubicBezier(0.42, 0.0, 0.58, 1.0);
    const double eased = easeInOut.valueForProgress(std::clamp(t, 0.0, 1.0));
    return 1.0 + (1.02 - 1.0) * eased;
}

ReorderableList::ReorderableList(
    RowBuilder builder, OnReorder onReorder, async::Clock &clock, QWidget *parent)
    : QScrollArea(parent)
    , m_builder(std::move(builder))
    , m_onReorder(std::move(onReorder))
    , m_clock(clock)
    , m_content(new QWidget)
    , m_layout(new QVBoxLayout(m_content))
    , m_edgeTimer(new QTimer(this))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    setWidget(m_content);
    // Taking the widget turns its fill on; the page behind should show.
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // A quick drag scrolls; a press held still for the hold starts a reorder, and the scroll
    // gesture lets go of the pointer then.
    applyBaseScrollBehavior(this);
    m_edgeTimer->setInterval(16);
    connect(m_edgeTimer, &QTimer::timeout, this, [this] { edgeScroll(); });
}

void ReorderableList::setInsets(QMargins insets)
{
    m_layout->setContentsMargins(insets);
}

QWidget *ReorderableList::row(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows[index] : nullptr;
}

void ReorderableList::setCount(int count)
{
    cancelHold();
    if (m_copy) {
        delete m_copy;
    }
    m_from = -1;
    m_position = -1;
    m_edgeTimer->stop();
    for (QWidget *row : std::as_const(m_rows)) {
        m_layout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    for (int i = 0; i < count; ++i) {
        QWidget *row = m_builder(i, false);
        m_layout->insertWidget(i, row);
        m_rows.append(row);
        watch(row, i);
    }
}

void ReorderableList::watch(QWidget *row, int index)
{
    row->setProperty("reorderIndex", index);
    row->installEventFilter(this);
    for (QWidget *child : row->findChildren<QWidget *>()) {
        child->setProperty("reorderIndex", index);
        child->installEventFilter(this);
    }
}

double ReorderableList::dragScale() const
{
    return commonProxyDecoratorScale(m_lift);
}

void ReorderableList::cancelHold()
{
    m_hold.cancel();
    m_pressed = -1;
}

bool ReorderableList::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget == nullptr) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || isDragging()) {
            break;
        }
        m_pressed = widget->property("reorderIndex").toInt();
        m_pressWidget = widget;
        m_pointer = viewport()->mapFromGlobal(mouse->globalPosition().toPoint());
        m_pressPoint = m_pointer;
        m_hold = m_clock.singleShot(kHoldDelay, this, [this] { startDrag(); });
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint point = viewport()->mapFromGlobal(mouse->globalPosition().toPoint());
        if (isDragging()) {
            moveDrag(point);
            return true;
        }
        // Moving away before the hold is over means no drag.
        if (m_pressed >= 0 && (point - m_pressPoint).manhattanLength() > QApplication::startDragDistance()) {
            cancelHold();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (isDragging()) {
            endDrag();
            return true;
        }
        cancelHold();
        break;
    default:
        break;
    }
    return false;
}

void ReorderableList::startDrag()
{
    QWidget *row = this->row(m_pressed);
    if (row == nullptr) {
        return;
    }
    m_from = m_pressed;
    m_position = m_pressed;
    // The pointer moves the lifted row from here on, not the list.
    if (QScroller::hasScroller(viewport())) {
        QScroller::scroller(viewport())->stop();
    }
    // The press must not end as a click on the row.
    for (auto *button : row->findChildren<QAbstractButton *>()) {
        button->setDown(false);
    }
    QWidget *decorator = m_builder(m_from, true);
    decorator->setAttribute(Qt::WA_DontShowOnScreen);
    decorator->resize(row->size());
    decorator->show();
    QPixmap picture = decorator->grab();
    delete decorator;

    const QPoint rowTop = row->mapTo(viewport(), QPoint(0, 0));
    m_grabOffset = m_pointer.y() - rowTop.y();
    m_copy = new DragCopy(
        picture, [this] { return dragScale(); }, viewport());
    m_copy->move(rowTop);
    m_copy->show();
    m_copy->raise();
    // The row keeps its place as an empty gap that moves as the copy does.
    QSizePolicy policy = row->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    row->setSizePolicy(policy);
    row->hide();

    m_lift = 0;
    m_liftAnimation = motion::animate(this, motion::short4, motion::linear(), [this](double t) {
        m_lift = t;
        if (m_copy) {
            m_copy->update();
        }
    });
    m_edgeTimer->start();
}

void ReorderableList::moveDrag(QPoint viewportPoint)
{
    m_pointer = viewportPoint;
    if (!m_copy) {
        return;
    }
    m_copy->move(m_copy->x(), viewportPoint.y() - m_grabOffset);
    const QPoint inContent = m_content->mapFrom(viewport(), QPoint(0, m_copy->y() + m_copy->height() / 2));
    // The landing place: how many of the other rows lie above the copy's
    // centre.
    int position = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i == m_from) {
            continue;
        }
        if (m_rows[i]->geometry().center().y() < inContent.y()) {
            ++position;
        }
    }
    if (position != m_position) {
        m_position = position;
        m_layout->removeWidget(m_rows[m_from]);
        m_layout->insertWidget(position, m_rows[m_from]);
    }
}

void ReorderableList::edgeScroll()
{
    if (!isDragging()) {
        m_edgeTimer->stop();
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    int step = 0;
    if (m_pointer.y() < kEdgeZone) {
        step = -kEdgeStep;
    } else if (m_pointer.y() > viewport()->height() - kEdgeZone) {
        step = kEdgeStep;
    }
    if (step != 0 && bar->value() + step >= bar->minimum() && bar->value() + step <= bar->maximum()) {
        bar->setValue(bar->value() + step);
        moveDrag(m_pointer);
    }
}

void ReorderableList::endDrag()
{
    m_edgeTimer->stop();
    const int from = m_from;
    const int position = m_position;
    delete m_copy;
    m_from = -1;
    m_position = -1;
    m_pressed = -1;
    if (QWidget *row = this->row(from)) {
        row->show();
    }
    if (from >= 0 && position >= 0 && position != from && m_onReorder) {
        m_onReorder(from, position > from ? position + 1 : position);
    }
}

} // namespace vantrel::ui::kit
