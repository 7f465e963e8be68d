#include "ui/kit/navigation/SwitcherBox.h"

#include "ui/kit/navigation/TransitionLayer.h"

#include <QPainter>
#include <QStyle>

namespace vantrel::ui::kit {

SwitcherBox::SwitcherBox(Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_alignment(alignment)
    , m_controller(this, kDuration, [this] { update(); })
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(&m_controller, &AnimationController::statusChanged, this, [this] { onStatus(); });
}

QRect SwitcherBox::childBox(const QWidget *child) const
{
    const QSize wanted = child->sizeHint().isValid() ? child->sizeHint() : child->size();
    const QSize room = size().isEmpty() ? wanted : size();
    return QStyle::alignedRect(
        layoutDirection(), m_alignment, wanted.boundedTo(room), QRect(QPoint(0, 0), room));
}

void SwitcherBox::setChild(QWidget *child, const QString &key)
{
    if (child != nullptr && child == m_child) {
        return;
    }
    QPointer<QWidget> old = m_child;
    const bool animate = old && key != m_key;
    if (animate) {
        // The old child may be a picture already; keep the one showing.
        if (!isAnimating()) {
            m_outgoing = TransitionLayer::snapshot(old);
            m_outgoingBox = old->geometry();
        }
    }
    if (old) {
        // The switch may be asked from the old child's own handler, which
        // goes on using it after this returns.
        old->hide();
        old->deleteLater();
    }
    m_child = child;
    m_key = key;
    if (child == nullptr) {
        update();
        return;
    }
    child->setParent(this);
    child->setGeometry(childBox(child));
    updateGeometry();
    if (!animate) {
        child->show();
        return;
    }
    child->hide();
    m_incoming = TransitionLayer::snapshot(child);
    m_controller.setValue(0);
    m_controller.forward();
}

void SwitcherBox::onStatus()
{
    if (m_controller.isRunning()) {
        return;
    }
    m_outgoing = {};
    m_incoming = {};
    if (m_child) {
        m_child->show();
    }
    update();
}

QSize SwitcherBox::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize(0, 0);
}

QSize SwitcherBox::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QSize(0, 0);
}

void SwitcherBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child) {
        m_child->setGeometry(childBox(m_child));
    }
}

void SwitcherBox::paintEvent(QPaintEvent *)
{
    if (!isAnimating()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF incomingBox = m_child ? QRectF(m_child->geometry()) : QRectF();
    paintChange(painter, m_controller.value(), m_outgoing, m_outgoingBox, m_incoming, incomingBox);
}

FadeThroughBox::FadeThroughBox(Qt::Alignment alignment, QWidget *parent)
    : SwitcherBox(alignment, parent)
{
}

void FadeThroughBox::paintChange(QPainter &painter, double t, const QPixmap &outgoing, QRectF outgoingBox,
    const QPixmap &incoming, QRectF incomingBox) const
{
    const double out
        = 1.0 - motion::standardAccelerate().valueForProgress(std::clamp(t / kOutShare, 0.0, 1.0));
    const double in = motion::standardDecelerate().valueForProgress(
        std::clamp((t - kOutShare) / (1.0 - kOutShare), 0.0, 1.0));
    paintSnapshot(painter, outgoing, outgoingBox.topLeft(), out);
    const QPointF centre(incomingBox.width() / 2, incomingBox.height() / 2);
    paintSnapshot(
        painter, incoming, incomingBox.topLeft(), in, kStartScale + (1.0 - kStartScale) * in, centre);
}

FadeRotationScaleBox::FadeRotationScaleBox(Qt::Alignment alignment, QWidget *parent)
    : SwitcherBox(alignment, parent)
{
}

void FadeRotationScaleBox::paintChange(QPainter &painter, double t, const QPixmap &outgoing,
    QRectF outgoingBox, const QPixmap &incoming, QRectF incomingBox) const
{
    // The incoming child runs forward on ease-out-back, the outgoing one
    // backward on ease-in-back; each is turned by (0.8 + 0.2 a) turns.
    const auto paintTurned = [&painter](const QPixmap &picture, QRectF box, double a) {
        if (picture.isNull()) {
            return;
        }
        painter.save();
        painter.setOpacity(std::clamp(0.6 + 0.4 * a, 0.0, 1.0));
        painter.translate(box.center());
        painter.rotate(360.0 * (0.8 + 0.2 * a));
        const double scale = std::max(a, 0.0);
        painter.scale(scale, scale);
        painter.drawPixmap(QRectF(QPointF(-box.width() / 2, -box.height() / 2), box.size()), picture,
            QRectF(picture.rect()));
        painter.restore();
    };
    paintTurned(
        outgoing, outgoingBox, motion::cubicBezier(0.6, -0.28, 0.735, 0.045).valueForProgress(1.0 - t));
    paintTurned(incoming, incomingBox, motion::cubicBezier(0.175, 0.885, 0.32, 1.275).valueForProgress(t));
}

} // namespace vantrel::ui::kit
