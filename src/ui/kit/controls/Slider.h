#pragma once

#include "ui/kit/controls/ControlStyles.h"

#include <QWidget>

namespace vantrel::ui::kit {

class StateLayer;
class ThemeListener;

// A continuous slider: a thick track split by a tall, thin handle that
// narrows while it is focused or held. Arrow keys step it, Home and End
// take it to its ends, the pointer drags it.
class Slider final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Slider)

public:
    explicit Slider(const QString &accessibleName, QWidget *parent = nullptr);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    void setRange(double minimum, double maximum);
    double value() const { return m_value; }
    // Held to the range.
    void setValue(double value);
    // What one arrow key moves; a twentieth of the range unless set.
    void setStep(double step) { m_step = step; }

    SliderStyle style() const;
    // The handle's width in the state it is in now.
    double handleWidth() const;
    const StateLayer &stateLayer() const { return *m_layer; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double stepSize() const;
    QRectF trackRect() const;
    double valueAt(double x) const;
    double handleX() const;

    double m_minimum = 0;
    double m_maximum = 1;
    double m_value = 0;
    double m_step = 0;
    bool m_dragging = false;
    ThemeListener *m_listener;
    StateLayer *m_layer;
};

} // namespace vantrel::ui::kit
