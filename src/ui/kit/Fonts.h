#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace vantrel::ui::kit {

enum class IconVariant { filled, outlined };

// Registers the embedded icon fonts with the application, once. False when
// a font could not be loaded (then icons draw nothing).
bool loadKitFonts();

QString iconFamily(IconVariant variant);
QFont iconFont(IconVariant variant, double pixelSize);

// Whether the icon font has a glyph for the icon's name. The fonts map
// names to glyphs by ligature, so a known name shapes to one glyph.
bool hasIcon(const QString &name, IconVariant variant = IconVariant::filled);

// Draws the named icon centred in the box, sized to its height. A heavier
// weight than normal draws the glyph emboldened.
void paintIcon(QPainter &painter, const QRectF &box, const QString &name, QColor colour,
    IconVariant variant = IconVariant::filled, QFont::Weight weight = QFont::Normal);

// The icon of a target without a picture of its own: two rings and a centre
// dot, drawn rather than taken from a font.
void paintDefaultTargetIcon(QPainter &painter, const QRectF &box, QColor colour);

} // namespace vantrel::ui::kit
