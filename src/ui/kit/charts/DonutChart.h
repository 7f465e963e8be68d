#pragma once

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <chrono>
#include <vector>

class QVariantAnimation;

namespace vantrel::ui::kit {

class ThemeListener;

// One slice of the ring. Its weight is the value plus one, so a slice of
// value 0 still shows.
class DonutChartData final {
public:
    DonutChartData(double value, QColor color)
        : m_value(value + 1)
        , m_color(color)
    {
    }

    // The slice with exactly this weight, for the frames of a transition.
    static DonutChartData withWeight(double weight, QColor color)
    {
        return DonutChartData(weight - 1, color);
    }

    double weight() const { return m_value; }
    QColor color() const { return m_color; }
    QString toString() const;

    bool operator==(const DonutChartData &) const = default;

private:
    double m_value;
    QColor m_color;
};

// A ring of coloured slices with round ends and a gap between neighbours.
// A change of data moves through logarithmic space, so values of very
// different size grow and shrink evenly.
class DonutChart final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DonutChart)

public:
    static constexpr double kStrokeWidth = 10;

    struct Arc {
        double start = 0; // radians, clockwise from three o'clock
        double sweep = 0;
        QColor color;
    };

    explicit DonutChart(QWidget *parent = nullptr);

    // Each call is new data; the first is shown at once.
    void setData(const std::vector<DonutChartData> &slices);
    void setDuration(std::chrono::milliseconds duration) { m_duration = duration; }

    // The slices drawn at progress t of a change from `from` to `to`.
    static std::vector<DonutChartData> interpolate(
        const std::vector<DonutChartData> &from, const std::vector<DonutChartData> &to, double t);
    // The arcs of slices on a ring drawn with the stroke width.
    static std::vector<Arc> arcs(
        const std::vector<DonutChartData> &slices, double diameter, double strokeWidth);
    // The ring's diameter in a box, the stroke kept inside.
    static double diameterFor(QSizeF box, double strokeWidth);

    std::vector<DonutChartData> shownSlices() const { return interpolate(m_old, m_data, m_progress); }
    double strokeWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<DonutChartData> m_old;
    std::vector<DonutChartData> m_data;
    bool m_hasData = false;
    double m_progress = 1;
    std::chrono::milliseconds m_duration {300};
    QPointer<QVariantAnimation> m_run;
    ThemeListener *m_listener;
};

} // namespace vantrel::ui::kit
