#include "ui/kit/charts/DonutChart.h"

#include "ui/kit/Motion.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::ui::kit {

namespace {

// The share of a stroke width added to each gap, room for the two round
// ends that meet there.
constexpr double kGapGrowth = 1.2;

double toLog(double v)
{
    return v < 0.1 ? 0 : std::log10(v) + 1;
}

double fromLog(double l)
{
    return l <= 0 ? 0 : std::pow(10.0, l - 1);
}

} // namespace

QString DonutChartData::toString() const
{
    return QStringLiteral("DonutChartData{_value: %1}").arg(m_value);
}

DonutChart::DonutChart(QWidget *parent)
    : QWidget(parent)
    , m_listener(new ThemeListener(this, [this] { update(); }))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DonutChart::setData(const std::vector<DonutChartData> &slices)
{
    if (!m_hasData) {
        m_hasData = true;
        m_old = slices;
        m_data = slices;
        update();
        return;
    }
    m_old = m_data;
    m_data = slices;
    if (m_run != nullptr) {
        m_run->stop();
    }
    m_progress = 0;
    m_run = motion::animate(this, m_duration, motion::linear(), [this](double t) {
        m_progress = t;
        update();
    });
    update();
}

std::vector<DonutChartData> DonutChart::interpolate(
    const std::vector<DonutChartData> &from, const std::vector<DonutChartData> &to, double t)
{
    if (to.empty() || from.size() != to.size()) {
        return to;
    }
    std::vector<DonutChartData> shown;
    shown.reserve(to.size());
    for (std::size_t i = 0; i < to.size(); ++i) {
        const double a = toLog(from[i].weight());
        const double l = a + (toLog(to[i].weight()) - a) * t;
        // The weights already carry their +1; adding it again would leave
        // every animated ring at other proportions than the same data shown
        // without a transition.
        shown.push_back(DonutChartData::withWeight(fromLog(l), to[i].color()));
    }
    return shown;
}

double DonutChart::diameterFor(QSizeF box, double strokeWidth)
{
    return (std::min(box.width() / 2, box.height() / 2) - strokeWidth / 2) * 2;
}

std::vector<DonutChart::Arc> DonutChart::arcs(
    const std::vector<DonutChartData> &slices, double diameter, double strokeWidth)
{
    std::vector<Arc> result;
    double sum = 0;
    for (const DonutChartData &slice : slices) {
        sum += slice.weight();
    }
    if (slices.empty() || sum <= 0 || diameter <= 0) {
        return result;
    }
    const double pi = std::numbers::pi;
    const double gap = 2 * std::asin(std::min(1.0, strokeWidth / diameter)) * kGapGrowth;
    const double shared = 2 * pi - static_cast<double>(slices.size()) * gap;
    double angle = gap / 2 - pi / 2;
    for (const DonutChartData &slice : slices) {
        const double sweep = slice.weight() / sum * shared;
        if (sweep <= 0) {
            continue;
        }
        result.push_back({angle, sweep, slice.color()});
        angle += sweep + gap;
    }
    return result;
}

double DonutChart::strokeWidth() const
{
    return m_listener->theme().ap(kStrokeWidth);
}

void DonutChart::paintEvent(QPaintEvent *)
{
    const double stroke = strokeWidth();
    const double diameter = diameterFor(QSizeF(size()), stroke);
    const std::vector<Arc> parts = arcs(shownSlices(), diameter, stroke);
    if (parts.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF ring(0, 0, diameter, diameter);
    ring.moveCenter(QRectF(rect()).center());
    constexpr double sixteenthsPerRadian = 180.0 * 16 / std::numbers::pi;
    for (const Arc &arc : parts) {
        QPen pen(arc.color, stroke);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Qt's angles run counter-clockwise.
        painter.drawArc(ring, static_cast<int>(std::lround(-arc.start * sixteenthsPerRadian)),
            static_cast<int>(std::lround(-arc.sweep * sixteenthsPerRadian)));
    }
}

} // namespace vantrel::ui::kit
