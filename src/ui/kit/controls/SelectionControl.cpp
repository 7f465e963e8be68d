#include "ui/kit/controls/SelectionControl.h"

#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/ControlAccessible.h"
#include "ui/kit/controls/EnterKey.h"
#include "ui/kit/controls/StateLayer.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantrel::ui::kit {

SelectionControl::SelectionControl(QWidget *parent, QAccessible::Role role)
    : QAbstractButton(parent)
    , m_listener(new ThemeListener(this,
          [this] {
              updateGeometry();
              update();
          }))
    , m_layer(new StateLayer(this))
{
    setAccessibleRole(this, role);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

SelectionStyle SelectionControl::style() const
{
    return selectionStyle(m_listener->theme());
}

void SelectionControl::paintHalo(QPainter &painter, QPointF centre, QColor colour) const
{
    const SelectionStyle style = this->style();
    const double radius = style.stateLayerSize / 2;
    QPainterPath halo;
    halo.addEllipse(centre, radius, radius);
    if (isEnabled()) {
        m_layer->paint(painter, halo, colour);
    }
    if (m_layer->focusVisible()) {
        paintFocusRing(painter, QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
            radius, style.focusRing);
    }
}

void SelectionControl::keyPressEvent(QKeyEvent *event)
{
    if (!pressOnEnter(*this, event)) {
        QAbstractButton::keyPressEvent(event);
    }
}

void SelectionControl::keyReleaseEvent(QKeyEvent *event)
{
    if (!releaseOnEnter(*this, event)) {
        QAbstractButton::keyReleaseEvent(event);
    }
}

} // namespace vantrel::ui::kit
