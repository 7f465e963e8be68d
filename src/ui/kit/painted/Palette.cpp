#include "ui/kit/painted/Palette.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/painted/ContinuousShape.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::ui::kit {

namespace {

constexpr double kSquareThumbRadius = 12;
constexpr double kRingThumbRadius = 14;
constexpr double kThumbOuterStroke = 5;
constexpr double kThumbInnerStroke = 3;

void paintPaletteThumb(QPainter &painter, QPointF centre, double radius)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, kThumbOuterStroke));
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(Qt::white, kThumbInnerStroke));
    painter.drawEllipse(centre, radius, radius);
}

} // namespace

Palette::Palette(ColorHolder &holder, QWidget *parent)
    : QWidget(parent)
    , m_holder(holder)
{
    const QColor start = holder.value().toHsv();
    m_hue = std::max(0.0, static_cast<double>(start.hsvHueF())) * 360;
    if (m_hue >= 360) {
        m_hue = 0;
    }
    m_saturation = start.hsvSaturationF();
    m_value = start.valueF();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    i18n::bindText(
        this, [](const i18n::AppLocalizations &l) { return l.color(); },
        [this](const QString &text) { setAccessibleName(text); });
    connect(&holder, &ColorHolder::changed, this, [this] { update(); });
}

double Palette::squareHalfSide(QSizeF box)
{
    const double m = std::min(box.width(), box.height());
    return (m / 2 - kTrackWidth - kSquarePadding) / std::numbers::sqrt2;
}

Palette::Region Palette::regionAt(QPointF d, QSizeF box)
{
    const double h = squareHalfSide(box);
    if (std::abs(d.x()) < h && std::abs(d.y()) < h) {
        return Region::square;
    }
    const double m = std::min(box.width(), box.height());
    const double distance = std::hypot(d.x(), d.y());
    if (distance >= m / 2 - kTrackWidth && distance <= m / 2) {
        return Region::ring;
    }
    return Region::none;
}

double Palette::vectorToHue(QPointF d)
{
    const double degrees = std::atan2(d.y(), d.x()) * 180 / std::numbers::pi + 360;
    return std::fmod(degrees, 360.0);
}

QPointF Palette::offsetFromCentre(QPointF at) const
{
    return at - QPointF(width() / 2.0, height() / 2.0);
}

void Palette::applySquare(QPointF d)
{
    const double h = squareHalfSide(QSizeF(size()));
    m_saturation = std::clamp(0.5 + d.x() / (2 * h), 0.0, 1.0);
    m_value = std::clamp(0.5 - d.y() / (2 * h), 0.0, 1.0);
}

void Palette::write()
{
    const QColor current = m_holder.value();
    m_holder.setValue(QColor::fromHsvF(static_cast<float>(m_hue / 360), static_cast<float>(m_saturation),
        static_cast<float>(m_value), current.alphaF())
                          .toRgb());
    update();
}

void Palette::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF d = offsetFromCentre(event->position());
    // The region is chosen once, here; the drag keeps to it.
    m_selecting = regionAt(d, QSizeF(size()));
    if (m_selecting == Region::square) {
        applySquare(d);
    } else if (m_selecting == Region::ring) {
        m_hue = vectorToHue(d);
    } else {
        return;
    }
    write();
}

void Palette::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF d = offsetFromCentre(event->position());
    if (m_selecting == Region::square) {
        applySquare(d);
    } else if (m_selecting == Region::ring) {
        m_hue = vectorToHue(d);
    } else {
        return;
    }
    write();
}

void Palette::mouseReleaseEvent(QMouseEvent *)
{
    m_selecting = Region::none;
}

void Palette::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_ring = QPixmap();
}

void Palette::paintEvent(QPaintEvent *)
{
    const QSizeF box(size());
    const QPointF c(box.width() / 2, box.height() / 2);
    const double m = std::min(box.width(), box.height());
    const double h = squareHalfSide(box);
    const double trackRadius = m / 2 - kTrackWidth / 2;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Square: white to the pure hue, then transparent to black over it.
    const QRectF square(c.x() - h, c.y() - h, 2 * h, 2 * h);
    const QPainterPath shape = continuousRoundedRect(square, kSquareRadius);
    QLinearGradient across(square.topLeft(), square.topRight());
    across.setColorAt(0, Qt::white);
    across.setColorAt(1, QColor::fromHsvF(static_cast<float>(m_hue / 360), 1, 1));
    painter.fillPath(shape, across);
    QLinearGradient down(square.topLeft(), square.bottomLeft());
    down.setColorAt(0, QColor(0, 0, 0, 0));
    down.setColorAt(1, Qt::black);
    painter.fillPath(shape, down);
    paintPaletteThumb(painter, QPointF(c.x() + (m_saturation - 0.5) * 2 * h, c.y() + (0.5 - m_value) * 2 * h),
        kSquareThumbRadius);

    const qreal ratio = devicePixelRatioF();
    if (m_ring.isNull() || m_ring.devicePixelRatio() != ratio) {
        m_ring = QPixmap((box * ratio).toSize());
        m_ring.setDevicePixelRatio(ratio);
        m_ring.fill(Qt::transparent);
        QPainter ring(&m_ring);
        ring.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(c.x() - trackRadius, c.y() - trackRadius, 2 * trackRadius, 2 * trackRadius);
        // Each degree overlaps its neighbour by half a degree so no seam
        // shows; Qt's angles run counter-clockwise, the hue clockwise.
        for (int i = 0; i < 360; ++i) {
            ring.setPen(QPen(QColor::fromHsv(i, 255, 255), kTrackWidth, Qt::SolidLine, Qt::FlatCap));
            ring.drawArc(circle, static_cast<int>(std::lround(-(i - 0.5) * 16)),
                static_cast<int>(std::lround(1.5 * 16)));
        }
    }
    painter.drawPixmap(0, 0, m_ring);
    const double angle = m_hue * std::numbers::pi / 180;
    paintPaletteThumb(painter, c + QPointF(std::cos(angle), std::sin(angle)) * trackRadius, kRingThumbRadius);
}

} // namespace vantrel::ui::kit
