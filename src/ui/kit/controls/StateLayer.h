#pragma once

#include "ui/kit/Theme.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>

class QPainter;
class QPainterPath;
class QVariantAnimation;
class QWidget;

namespace vantrel::ui::kit {

// Follows the pointer, keyboard focus and press of one control and animates
// what they show: the flat state layer (hover, focus, press) and the ripple
// that spreads from a pointer press. A control paints it over its shape.
class StateLayer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StateLayer)

public:
    explicit StateLayer(QWidget *widget);

    bool hovered() const { return m_hovered; }
    bool pressed() const;
    // Focus that came from the keyboard (or from code), not from a click:
    // only that shows a ring, so a clicked button does not stay outlined.
    bool focusVisible() const;
    // The opacity of the flat layer as it is drawn now.
    double layerOpacity() const { return m_opacity; }
    double targetOpacity() const;

    // A control without a button's own press (a slider, a text field)
    // reports its keyboard press here.
    void setKeyPressed(bool pressed);
    // Re-reads the state after something the filter cannot see changed it.
    void refresh();

    // The layer and the ripple over the shape, in the colour given.
    void paint(QPainter &painter, const QPainterPath &shape, QColor colour) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startRipple(QPointF centre);
    void fadeRipple();

    QWidget *m_widget;
    bool m_hovered = false;
    bool m_pointerDown = false;
    bool m_keyPressed = false;
    bool m_keyboardFocus = false;
    double m_opacity = 0;
    double m_target = 0;
    QPointer<QVariantAnimation> m_layerAnimation;
    QPointF m_rippleCentre;
    double m_rippleSpread = 0;
    double m_rippleOpacity = 0;
    QPointer<QVariantAnimation> m_rippleAnimation;
    QPointer<QVariantAnimation> m_fadeAnimation;
};

} // namespace vantrel::ui::kit
