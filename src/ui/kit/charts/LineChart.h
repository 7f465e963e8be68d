#pragma once

#include <QBrush>
#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <vector>

class QVariantAnimation;

namespace vantrel::ui::kit {

class ThemeListener;

// A small axis-less trend line with a gradient under it. Whatever numbers
// it gets are fitted to its box; new data morphs from the old series.
class LineChart final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineChart)

public:
    struct Point {
        double x = 0;
        double y = 0;
    };

    // The line takes the top 70 % of the box, so the fill always shows.
    static constexpr double kLineShare = 0.7;
    // The fill reaches this far below the box so no edge shows.
    static constexpr double kFillOverhang = 4;
    static constexpr double kStrokeWidth = 2;

    explicit LineChart(QWidget *parent = nullptr);

    // Each call is new data: the chart morphs from what it shows now.
    void setPoints(const std::vector<Point> &points);
    // Invalid: the theme's primary colour.
    void setColor(QColor color);
    void setDuration(std::chrono::milliseconds duration) { m_duration = duration; }

    // The series fitted to the unit square; fewer than two points give none.
    static std::vector<QPointF> normalise(const std::vector<Point> &points);
    // The smooth curve through the midpoints of neighbouring samples, for
    // a unit series drawn in a box of the given size (value 1 at the top).
    static QPainterPath curve(const std::vector<QPointF> &unit, QSizeF box);
    // The series drawn now, between the previous and the current one.
    std::vector<QPointF> shownSeries() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color() const;

    std::vector<QPointF> m_previous;
    std::vector<QPointF> m_current;
    double m_progress = 1;
    bool m_hasData = false;
    std::chrono::milliseconds m_duration {0};
    QColor m_color;
    QPointer<QVariantAnimation> m_run;
    ThemeListener *m_listener;

    // The gradient is remade only when the size or the colour change.
    QBrush m_fill;
    QSize m_fillSize;
    QColor m_fillColor;
};

} // namespace vantrel::ui::kit
