#include "ui/kit/controls/StateLayer.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeScope.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace vantrel::ui::kit {

StateLayer::StateLayer(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
    widget->installEventFilter(this);
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        // A button's own press covers Space as well as the pointer.
        connect(button, &QAbstractButton::pressed, this, [this] { refresh(); });
        connect(button, &QAbstractButton::released, this, [this] { refresh(); });
    }
}

bool StateLayer::pressed() const
{
    if (m_keyPressed || m_pointerDown) {
        return true;
    }
    const auto *button = qobject_cast<const QAbstractButton *>(m_widget);
    return button != nullptr && button->isDown();
}

bool StateLayer::focusVisible() const
{
    return m_keyboardFocus && m_widget->hasFocus();
}

double StateLayer::targetOpacity() const
{
    if (!m_widget->isEnabled()) {
        return 0;
    }
    const StateOpacities &states = themeOf(m_widget).states;
    // A pointer press shows as its ripple over the hover layer; a keyboard
    // press, which has no point to spread from, as the flat press layer.
    if (pressed() && !m_pointerDown) {
        return states.press;
    }
    if (focusVisible()) {
        return states.focus;
    }
    if (m_hovered) {
        return states.hover;
    }
    return 0;
}

void StateLayer::setKeyPressed(bool pressed)
{
    m_keyPressed = pressed;
    refresh();
}

void StateLayer::refresh()
{
    const double target = targetOpacity();
    if (target == m_target) {
        m_widget->update();
        return;
    }
    m_target = target;
    if (m_layerAnimation != nullptr) {
        m_layerAnimation->stop();
    }
    const double from = m_opacity;
    m_layerAnimation
        = motion::animate(m_widget, motion::short3, motion::standard(), [this, from, target](double t) {
              m_opacity = from + (target - from) * t;
              m_widget->update();
          });
}

void StateLayer::startRipple(QPointF centre)
{
    if (m_rippleAnimation != nullptr) {
        m_rippleAnimation->stop();
    }
    if (m_fadeAnimation != nullptr) {
        m_fadeAnimation->stop();
    }
    m_rippleCentre = centre;
    m_rippleSpread = 0;
    m_rippleOpacity = themeOf(m_widget).states.press;
    m_rippleAnimation
        = motion::animate(m_widget, motion::medium4, motion::standardDecelerate(), [this](double t) {
              m_rippleSpread = t;
              m_widget->update();
              if (t >= 1.0 && !m_pointerDown) {
                  fadeRipple();
              }
          });
}

void StateLayer::fadeRipple()
{
    // The ripple finishes spreading before it fades, so a quick click still
    // shows where it landed.
    if (m_rippleSpread < 1.0 || m_rippleOpacity <= 0 || m_fadeAnimation != nullptr) {
        return;
    }
    const double from = m_rippleOpacity;
    m_fadeAnimation = motion::animate(m_widget, motion::short4, motion::linear(), [this, from](double t) {
        m_rippleOpacity = from * (1.0 - t);
        m_widget->update();
    });
}

bool StateLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Enter:
        m_hovered = true;
        refresh();
        break;
    case QEvent::Leave:
        m_hovered = false;
        refresh();
        break;
    case QEvent::FocusIn: {
        // Coming back to the window restores the focus as it was, ring or
        // not; a click never shows one.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason) {
            m_keyboardFocus = reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason;
        }
        refresh();
        break;
    }
    case QEvent::FocusOut:
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason) {
            m_keyboardFocus = false;
        }
        m_keyPressed = false;
        refresh();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_widget->isEnabled()) {
            m_pointerDown = true;
            // A click moves the focus but should not draw the keyboard ring.
            m_keyboardFocus = false;
            startRipple(mouse->position());
            refresh();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_pointerDown) {
            m_pointerDown = false;
            fadeRipple();
            refresh();
        }
        break;
    case QEvent::EnabledChange:
        if (!m_widget->isEnabled()) {
            m_pointerDown = false;
            m_keyPressed = false;
            m_rippleOpacity = 0;
        }
        refresh();
        break;
    default:
        break;
    }
    return false;
}

void StateLayer::paint(QPainter &painter, const QPainterPath &shape, QColor colour) const
{
    paintStateLayer(painter, shape, colour, m_opacity);
    if (m_rippleOpacity <= 0 || m_rippleSpread <= 0) {
        return;
    }
    // Spreads from the press point until it covers the farthest corner.
    const QRectF bounds = shape.boundingRect();
    double reach = 0;
    for (const QPointF corner :
        {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()}) {
        reach = std::max(reach, QLineF(m_rippleCentre, corner).length());
    }
    QPainterPath ripple;
    ripple.addEllipse(m_rippleCentre, reach * m_rippleSpread, reach * m_rippleSpread);
    paintStateLayer(painter, shape.intersected(ripple), colour, m_rippleOpacity);
}

} // namespace vantrel::ui::kit
