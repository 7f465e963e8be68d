#include "ui/kit/Fonts.h"

#include "ui/kit/TextStyle.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

bool loadFont(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return QFontDatabase::addApplicationFontFromData(file.readAll()) >= 0;
}

} // namespace

bool loadKitFonts()
{
    static const bool loaded = loadFont(QStringLiteral(":/vantrel/kit/fonts/material-icons.woff2"))
        && loadFont(QStringLiteral(":/vantrel/kit/fonts/material-icons-outlined.woff2"));
    return loaded;
}

QString iconFamily(IconVariant variant)
{
    return variant == IconVariant::filled ? QStringLiteral("Material Icons") : QStringLiteral("Material Icons Outlined");
}

QFont iconFont(IconVariant variant, double pixelSize)
{
    loadKitFonts();
    TextStyle style;
    style.family = iconFamily(variant);
    style.size = pixelSize;
    style.lineHeight = pixelSize;
    QFont font = style.font();
    font.setLetterSpacing(QFont::PercentageSpacing, 100);
    return font;
}

bool hasIcon(const QString &name, IconVariant variant)
{
    if (name.isEmpty() || !loadKitFonts()) {
        return false;
    }
    QTextLayout layout(name, iconFont(variant, 24));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    if (runs.size() != 1 || runs.front().rawFont().familyName() != iconFamily(variant)) {
        return false;
    }
    return runs.front().glyphIndexes().size() == 1;
}

void paintIcon(QPainter &painter, const QRectF &box, const QString &name, QColor colour, IconVariant variant)
{
    painter.save();
    painter.setFont(iconFont(variant, std::min(box.width(), box.height())));
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, name);
    painter.restore();
}

void paintDefaultTargetIcon(QPainter &painter, const QRectF &box, QColor colour)
{
    const double side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const double stroke = std::max(1.0, side / 12);
    const QRectF outer = square.adjusted(stroke, stroke, -stroke, -stroke);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(outer);
    // Meridian and equator make the disc read as "somewhere", the dot as
    // "this target".
    painter.drawEllipse(QRectF(outer.center().x() - outer.width() / 4, outer.top(), outer.width() / 2, outer.height()));
    painter.drawLine(QPointF(outer.left(), outer.center().y()), QPointF(outer.right(), outer.center().y()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const double dot = side / 6;
    painter.drawEllipse(QRectF(outer.center().x() - dot / 2, outer.center().y() - dot / 2, dot, dot));
    painter.restore();
}

} // namespace vantrel::ui::kit
