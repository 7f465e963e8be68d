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
    return variant == IconVariant::filled ? QStringLiteral("Material Icons")
                                          : QStringLiteral("Material Icons Outlined");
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

void paintIcon(QPainter &painter, const QRectF &box, const QString &name, QColor colour, IconVariant variant,
    QFont::Weight weight)
{
    painter.save();
    QFont font = iconFont(variant, std::min(box.width(), box.height()));
    if (weight != QFont::Normal) {
        font.setWeight(weight);
    }
    painter.setFont(font);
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
    // An inner ring and a solid centre: reads as "a target" at 16 px too.
    const QPointF centre = outer.center();
    const double inner = outer.width() / 4;
    painter.drawEllipse(centre, inner, inner);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const double dot = std::max(1.5, side / 12);
    painter.drawEllipse(centre, dot, dot);
    painter.restore();
}

} // namespace vantrel::ui::kit
