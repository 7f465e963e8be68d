#include "ui/shell/AppIcon.h"

#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vantrel::ui::shell {

using colour::Role;

namespace {

constexpr double kMark = 36;
constexpr double kPadding = 8;
constexpr double kFrameRadius = 14;

} // namespace

AppIcon::AppIcon(QWidget *parent)
    : QWidget(parent)
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
    setObjectName(QStringLiteral("appIcon"));
    setFixedSize(sizeHint());
}

QSize AppIcon::sizeHint() const
{
    const int side = static_cast<int>(kMark + 2 * kPadding);
    return {side, side};
}

void AppIcon::paintMark(QPainter &painter, const QRectF &box)
{
    // A rounded tile in two blues with a route that bends through two
    // stops: the client's mark, the same in every theme.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(0x3D, 0x8B, 0xFD));
    fill.setColorAt(1, QColor(0x1A, 0x4F, 0xC4));
    QPainterPath tile;
    tile.addRoundedRect(box, box.width() * 0.28, box.height() * 0.28);
    painter.fillPath(tile, fill);
    const double u = box.width();
    QPainterPath route;
    route.moveTo(box.left() + 0.26 * u, box.top() + 0.74 * u);
    route.cubicTo(box.left() + 0.26 * u, box.top() + 0.40 * u, box.left() + 0.74 * u, box.top() + 0.60 * u,
        box.left() + 0.74 * u, box.top() + 0.26 * u);
    painter.setPen(QPen(QColor(255, 255, 255), u * 0.1, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(route);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QPointF(box.left() + 0.26 * u, box.top() + 0.74 * u), u * 0.1, u * 0.1);
    painter.setBrush(QColor(0xFF, 0xC8, 0x3D));
    painter.drawEllipse(QPointF(box.left() + 0.74 * u, box.top() + 0.26 * u), u * 0.1, u * 0.1);
    painter.restore();
}

void AppIcon::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor outline = theme.color(Role::outlineVariant);
    outline.setAlphaF(0.5F);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(theme.color(Role::surfaceContainerLow));
    painter.drawRoundedRect(frame, kFrameRadius, kFrameRadius);
    // One pixel up: the mark's weight sits low, so it looks centred.
    paintMark(painter, QRectF(kPadding, kPadding - 1, kMark, kMark));
}

} // namespace vantrel::ui::shell
