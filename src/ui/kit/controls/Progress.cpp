#include "ui/kit/controls/Progress.h"

#include "ui/kit/Motion.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/ControlAccessible.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

// One sweep of the indeterminate motion.
constexpr int kCycleMs = 1800;

} // namespace

ProgressIndicator::ProgressIndicator(QWidget *parent)
    : QWidget(parent)
    , m_listener(new ThemeListener(this, [this] {
        updateGeometry();
        update();
    }))
{
    setAccessibleRole(this, QAccessible::ProgressBar);
}

void ProgressIndicator::setValue(std::optional<double> value)
{
    if (value.has_value()) {
        value = std::clamp(*value, 0.0, 1.0);
    }
    m_value = value;
    setAccessibleDescription(value ? QStringLiteral("%1%").arg(std::lround(*value * 100)) : QString());
    syncMotion();
    update();
}

ProgressStyle ProgressIndicator::style() const
{
    return progressStyle(m_listener->theme());
}

void ProgressIndicator::showEvent(QShowEvent *event)
{
    syncMotion();
    QWidget::showEvent(event);
}

void ProgressIndicator::hideEvent(QHideEvent *event)
{
    syncMotion();
    QWidget::hideEvent(event);
}

void ProgressIndicator::syncMotion()
{
    // The indeterminate motion runs only while it can be seen; the render
    // pause finds it as a child animation and holds it.
    const bool wanted = !m_value.has_value() && isVisible();
    if (!wanted) {
        if (m_motion != nullptr) {
            m_motion->stop();
            delete m_motion;
        }
        return;
    }
    if (m_motion != nullptr || motion::motionDuration(this, motion::Duration(kCycleMs)).count() == 0) {
        return;
    }
    m_motion = new QVariantAnimation(this);
    m_motion->setStartValue(0.0);
    m_motion->setEndValue(1.0);
    m_motion->setDuration(kCycleMs);
    m_motion->setLoopCount(-1);
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_phase = value.toDouble();
        update();
    });
    m_motion->start();
}

LinearProgress::LinearProgress(QWidget *parent)
    : ProgressIndicator(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinearProgress::setTrackColour(QColor colour)
{
    m_track = colour;
    update();
}

void LinearProgress::setThickness(double thickness)
{
    m_thickness = thickness;
    updateGeometry();
    update();
}

void LinearProgress::setOrientation(Qt::Orientation orientation)
{
    m_orientation = orientation;
    setSizePolicy(orientation == Qt::Horizontal ? QSizePolicy::Expanding : QSizePolicy::Fixed,
        orientation == Qt::Horizontal ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    updateGeometry();
    update();
}

QSize LinearProgress::sizeHint() const
{
    const double thickness = m_thickness > 0 ? m_thickness : style().linearHeight;
    const QSize along(static_cast<int>(style().circularSize * 4), static_cast<int>(std::ceil(thickness)));
    return m_orientation == Qt::Horizontal ? along : along.transposed();
}

void LinearProgress::paintEvent(QPaintEvent *)
{
    const ProgressStyle style = this->style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool vertical = m_orientation == Qt::Vertical;
    // A vertical bar is the horizontal one turned a quarter clockwise, so it
    // runs from the top down.
    const double length = vertical ? height() : width();
    const double across = vertical ? width() : height();
    if (vertical) {
        painter.translate(width(), 0);
        painter.rotate(90);
    }
    const double thickness = std::min<double>(across, m_thickness > 0 ? m_thickness : style.linearHeight);
    const QRectF bar(0, (across - thickness) / 2, length, thickness);
    const double radius = thickness / 2;
    QPainterPath track;
    track.addRoundedRect(bar, radius, radius);
    painter.fillPath(track, m_track.isValid() ? m_track : style.track);
    painter.setClipPath(track);
    QRectF indicator;
    if (value().has_value()) {
        indicator = QRectF(bar.left(), bar.top(), bar.width() * *value(), bar.height());
    } else {
        // A segment that runs across and out, growing as it goes.
        const double t = phase();
        const double head = bar.width() * std::min(1.0, t * 1.5);
        const double tail = bar.width() * std::max(0.0, t * 1.5 - 0.5);
        indicator = QRectF(bar.left() + tail, bar.top(), head - tail, bar.height());
    }
    QPainterPath active;
    active.addRoundedRect(indicator, radius, radius);
    painter.fillPath(active, style.indicator);
}

CircularProgress::CircularProgress(QWidget *parent)
    : ProgressIndicator(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CircularProgress::setStrokeWidth(double width)
{
    m_stroke = width;
    update();
}

double CircularProgress::strokeWidth() const
{
    return m_stroke > 0 ? m_stroke : style().circularWidth;
}

QSize CircularProgress::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(style().circularSize));
    return QSize(side, side);
}

void CircularProgress::paintEvent(QPaintEvent *)
{
    ProgressStyle style = this->style();
    style.circularWidth = strokeWidth();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double inset = style.circularWidth / 2 + 2;
    const QRectF ring(
        (width() - side) / 2 + inset, (height() - side) / 2 + inset, side - 2 * inset, side - 2 * inset);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three
    // o'clock; the arc starts at twelve and runs clockwise.
    constexpr int full = 360 * 16;
    painter.setBrush(Qt::NoBrush);
    if (value().has_value()) {
        painter.setPen(QPen(style.track, style.circularWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawEllipse(ring);
        painter.setPen(QPen(style.indicator, style.circularWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(full * *value())));
        return;
    }
    // The arc turns and breathes between a short and a long sweep.
    const double t = phase();
    const double sweep = 0.1 + 0.6 * std::sin(t * M_PI);
    const int start = 90 * 16 - static_cast<int>(std::lround(full * (t * 2)));
    painter.setPen(QPen(style.indicator, style.circularWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, start, -static_cast<int>(std::lround(full * sweep)));
}

} // namespace vantrel::ui::kit
