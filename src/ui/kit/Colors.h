#pragma once

#include "colour/ColourSpace.h"

#include <QColor>
#include <QString>

namespace vantrel::ui::kit {

// Fixed alpha steps on the 0..255 scale. opacity10 is 15 (about 6 %), not 26:
// screens were drawn against that value, so it stays.
QColor opacity0(QColor colour);
QColor opacity10(QColor colour);
QColor opacity15(QColor colour);
QColor opacity30(QColor colour);
QColor opacity38(QColor colour);
QColor opacity50(QColor colour);
QColor opacity60(QColor colour);
QColor opacity80(QColor colour);

// HSL lightness lowered by percent / 100 (alpha kept); below 1 unchanged,
// above 100 opaque black.
QColor darken(QColor colour, int percent = 10);
// HSL lightness raised by percent / 100 (alpha kept); 0 or less unchanged,
// above 100 opaque white.
QColor lighten(QColor colour, double percent);
// Moved by the fraction toward white on a dark scheme, toward black on a
// light one, interpolating every channel including alpha.
QColor blendDarken(QColor colour, bool darkScheme, double fraction);
// The colour at `share` opacity laid over an opaque background.
QColor blendOver(QColor colour, QColor background, double share);
// "#RRGGBB", upper case, alpha dropped.
QString hex(QColor colour);

QColor toQColor(colour::Argb argb);
colour::Argb toArgb(QColor colour);

} // namespace vantrel::ui::kit
