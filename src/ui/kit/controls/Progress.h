#pragma once

#include "ui/kit/controls/ControlStyles.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace vantrel::ui::kit {

class ThemeListener;

// What the linear and the circular indicator share: a value from 0 to 1,
// or none while the length of the work is unknown, when a segment keeps
// moving instead.
class ProgressIndicator : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressIndicator)

public:
    std::optional<double> value() const { return m_value; }
    // Held to 0..1; none for indeterminate.
    void setValue(std::optional<double> value);
    ProgressStyle style() const;
    // The running phase of the indeterminate motion, 0..1.
    double phase() const { return m_phase; }

protected:
    explicit ProgressIndicator(QWidget *parent);

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncMotion();

    std::optional<double> m_value = 0.0;
    // Mid-sweep, which is also what reduced motion shows still.
    double m_phase = 0.5;
    QPointer<QVariantAnimation> m_motion;
    ThemeListener *m_listener;
};

class LinearProgress final : public ProgressIndicator {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinearProgress)

public:
    explicit LinearProgress(QWidget *parent = nullptr);
    // The track colour and thickness some screens set for themselves.
    void setTrackColour(QColor colour);
    void setThickness(double thickness);
    // Vertical bars run from the top down.
    Qt::Orientation orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation orientation);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_track;
    double m_thickness = 0;
    Qt::Orientation m_orientation = Qt::Horizontal;
};

class CircularProgress final : public ProgressIndicator {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CircularProgress)

public:
    explicit CircularProgress(QWidget *parent = nullptr);

    // A stroke of its own for small indicators inside other parts; 0 keeps the style's.
    void setStrokeWidth(double width);
    double strokeWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_stroke = 0;
};

} // namespace vantrel::ui::kit
