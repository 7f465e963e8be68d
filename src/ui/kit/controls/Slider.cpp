#include "ui/kit/controls/Slider.h"

#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/ControlAccessible.h"
#include "ui/kit/controls/StateLayer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantrel::ui::kit {

Slider::Slider(const QString &accessibleName, QWidget *parent)
    : QWidget(parent)
    , m_listener(new ThemeListener(this,
          [this] {
              updateGeometry();
              update();
          }))
    , m_layer(new StateLayer(this))
{
    setAccessibleRole(this, QAccessible::Slider);
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void Slider::setRange(double minimum, double maximum)
{
    m_minimum = std::min(minimum, maximum);
    m_maximum = std::max(minimum, maximum);
    setValue(m_value);
    update();
}

void Slider::setValue(double value)
{
    value = std::clamp(value, m_minimum, m_maximum);
    if (value == m_value) {
        return;
    }
    m_value = value;
    setAccessibleDescription(QString::number(value, 'g', 4));
    update();
    emit valueChanged(value);
}

double Slider::stepSize() const
{
    return m_step > 0 ? m_step : (m_maximum - m_minimum) / 20;
}

SliderStyle Slider::style() const
{
    return sliderStyle(m_listener->theme());
}

double Slider::handleWidth() const
{
    // The first state that matches decides: disabled, hovered, focused,
    // pressed, else the resting width.
    const SliderStyle style = this->style();
    if (!isEnabled() || m_layer->hovered()) {
        return style.handleWidth;
    }
    if (hasFocus() || m_layer->pressed() || m_dragging) {
        return style.handleWidthActive;
    }
    return style.handleWidth;
}

QSize Slider::sizeHint() const
{
    const SliderStyle style = this->style();
    return QSize(static_cast<int>(style.handleHeight * 5), static_cast<int>(std::ceil(style.handleHeight)));
}

QSize Slider::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return QSize(static_cast<int>(style().handleHeight * 2), hint.height());
}

QRectF Slider::trackRect() const
{
    const SliderStyle style = this->style();
    // The handle's half width and its gap stay inside the widget at the ends.
    const double side = style.handleWidth / 2 + style.handleGap;
    return QRectF(
        side, (height() - style.trackHeight) / 2, std::max(0.0, width() - 2 * side), style.trackHeight);
}

double Slider::handleX() const
{
    const QRectF track = trackRect();
    const double span = m_maximum - m_minimum;
    const double fraction = span > 0 ? (m_value - m_minimum) / span : 0;
    return track.left() + track.width() * fraction;
}

double Slider::valueAt(double x) const
{
    const QRectF track = trackRect();
    const double fraction = track.width() > 0 ? std::clamp((x - track.left()) / track.width(), 0.0, 1.0) : 0;
    return m_minimum + fraction * (m_maximum - m_minimum);
}

void Slider::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        setValue(m_value - stepSize());
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        setValue(m_value + stepSize());
        break;
    case Qt::Key_PageDown:
        setValue(m_value - 4 * stepSize());
        break;
    case Qt::Key_PageUp:
        setValue(m_value + 4 * stepSize());
        break;
    case Qt::Key_Home:
        setValue(m_minimum);
        break;
    case Qt::Key_End:
        setValue(m_maximum);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void Slider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    setValue(valueAt(event->position().x()));
    update();
}

void Slider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        setValue(valueAt(event->position().x()));
    }
}

void Slider::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        update();
    }
}

void Slider::paintEvent(QPaintEvent *)
{
    const SliderStyle style = this->style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QRectF track = trackRect();
    const double x = handleX();
    const double handle = handleWidth();
    const double gap = style.handleGap;
    const QColor active = enabled ? style.activeTrack : withOpacity(style.disabled, style.states.disabled);
    const QColor inactive
        = enabled ? style.inactiveTrack : withOpacity(style.disabled, style.states.disabledContainer);
    const double radius = style.trackRadius;
    // The outer ends are round; the ends beside the handle are nearly square.
    const double inner = 2;

    const auto segment = [&painter](QRectF box, double outer, double near, bool outerIsLeft, QColor colour) {
        if (box.width() <= 0) {
            return;
        }
        QPainterPath path;
        const double left = outerIsLeft ? outer : near;
        const double right = outerIsLeft ? near : outer;
        path.moveTo(box.left() + left, box.top());
        path.lineTo(box.right() - right, box.top());
        path.quadTo(box.topRight(), QPointF(box.right(), box.top() + right));
        path.lineTo(box.right(), box.bottom() - right);
        path.quadTo(box.bottomRight(), QPointF(box.right() - right, box.bottom()));
        path.lineTo(box.left() + left, box.bottom());
        path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - left));
        path.lineTo(box.left(), box.top() + left);
        path.quadTo(box.topLeft(), QPointF(box.left() + left, box.top()));
        painter.fillPath(path, colour);
    };
    const double activeEnd = x - handle / 2 - gap;
    const double inactiveStart = x + handle / 2 + gap;
    segment(QRectF(track.left(), track.top(), activeEnd - track.left(), track.height()),
        std::min(radius, std::max(0.0, activeEnd - track.left()) / 2), inner, true, active);
    segment(QRectF(inactiveStart, track.top(), track.right() - inactiveStart, track.height()),
        std::min(radius, std::max(0.0, track.right() - inactiveStart) / 2), inner, false, inactive);
    // A stop dot marks where the track ends.
    if (track.right() - inactiveStart > style.stopDot * 2) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(active);
        painter.drawEllipse(
            QPointF(track.right() - radius, track.center().y()), style.stopDot / 2, style.stopDot / 2);
    }

    const QRectF handleBox(x - handle / 2, (height() - style.handleHeight) / 2, handle, style.handleHeight);
    QPainterPath handlePath;
    handlePath.addRoundedRect(handleBox, handle / 2, handle / 2);
    painter.fillPath(handlePath, enabled ? style.handle : withOpacity(style.disabled, style.states.disabled));
    if (enabled) {
        // The state layer of a bar this thin is a soft halo around it.
        QPainterPath halo;
        const double spread = 8;
        halo.addRoundedRect(handleBox.adjusted(-spread, 0, spread, 0), spread, spread);
        m_layer->paint(painter, halo, style.handle);
    }
    if (m_layer->focusVisible()) {
        paintFocusRing(painter, handleBox.adjusted(-4, -2, 4, 2), 6, style.focusRing);
    }
}

} // namespace vantrel::ui::kit
