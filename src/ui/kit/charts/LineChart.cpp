#include "ui/kit/charts/LineChart.h"

#include "ui/kit/Motion.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::kit {

namespace {

// Alpha of the fill at the line and at the bottom.
constexpr int kFillTopAlpha = 97;
constexpr int kFillBottomAlpha = 15;

} // namespace

LineChart::LineChart(QWidget *parent)
    : QWidget(parent)
    , m_listener(new ThemeListener(this, [this] { update(); }))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

std::vector<QPointF> LineChart::normalise(const std::vector<Point> &points)
{
    if (points.size() < 2) {
        return {};
    }
    const auto [minX, maxX] = std::minmax_element(
        points.begin(), points.end(), [](const Point &a, const Point &b) { return a.x < b.x; });
    const auto [minY, maxY] = std::minmax_element(
        points.begin(), points.end(), [](const Point &a, const Point &b) { return a.y < b.y; });
    const auto scale = [](double value, double low, double high) {
        const double result = (value - low) / (high - low);
        // Equal values divide 0 by 0; they lie on the bottom line.
        return std::isnan(result) ? 0.0 : result;
    };
    std::vector<QPointF> unit;
    unit.reserve(points.size());
    for (const Point &point : points) {
        unit.emplace_back(scale(point.x, minX->x, maxX->x), scale(point.y, minY->y, maxY->y));
    }
    return unit;
}

QPainterPath LineChart::curve(const std::vector<QPointF> &unit, QSizeF box)
{
    QPainterPath path;
    if (unit.empty()) {
        return path;
    }
    const auto place = [box](QPointF p) { return QPointF(p.x() * box.width(), (1 - p.y()) * box.height()); };
    path.moveTo(place(unit.front()));
    for (std::size_t i = 1; i + 1 < unit.size(); ++i) {
        const QPointF control = place(unit[i]);
        const QPointF end = (control + place(unit[i + 1])) / 2;
        path.quadTo(control, end);
    }
    path.lineTo(place(unit.back()));
    return path;
}

void LineChart::setPoints(const std::vector<Point> &points)
{
    std::vector<QPointF> next = normalise(points);
    if (!m_hasData) {
        m_hasData = true;
        m_previous = next;
        m_current = std::move(next);
        update();
        return;
    }
    m_previous = shownSeries();
    m_current = std::move(next);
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

void LineChart::setColor(QColor color)
{
    m_color = color;
    update();
}

QColor LineChart::color() const
{
    return m_color.isValid() ? m_color : m_listener->theme().color(colour::Role::primary);
}

std::vector<QPointF> LineChart::shownSeries() const
{
    std::vector<QPointF> shown = m_current;
    for (std::size_t i = 0; i < shown.size() && i < m_previous.size(); ++i) {
        shown[i] = m_previous[i] + (m_current[i] - m_previous[i]) * m_progress;
    }
    return shown;
}

void LineChart::paintEvent(QPaintEvent *)
{
    if (m_current.empty()) {
        return;
    }
    const double w = width();
    const double h = height();
    const QPainterPath line = curve(shownSeries(), QSizeF(w, h * kLineShare));
    QPainterPath area = line;
    area.lineTo(w, h + kFillOverhang);
    area.lineTo(0, h + kFillOverhang);
    area.closeSubpath();

    const QColor base = color();
    if (m_fillSize != size() || m_fillColor != base) {
        QLinearGradient gradient(QPointF(w / 2, 0), QPointF(w / 2, h + kFillOverhang));
        QColor top = base;
        top.setAlpha(kFillTopAlpha);
        QColor bottom = base;
        bottom.setAlpha(kFillBottomAlpha);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        m_fill = QBrush(gradient);
        m_fillSize = size();
        m_fillColor = base;
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(area, m_fill);
    painter.setPen(QPen(base, kStrokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
}

} // namespace vantrel::ui::kit
