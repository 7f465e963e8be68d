/*
 * Derives colours by fixed alpha steps, HSL lightness shifts and channel mixes, and converts them
 * to and from packed ARGB and hex text. No state is kept: arguments come by value and results are
 * new colours. The mixes go through lerp, which leaves its fraction unchecked, so blendDarken and
 * blendOver clamp it to 0..1 first.
 */
#include "ui/kit/Colors.h"

#include <algorithm>

namespace vantrel::ui::kit {

namespace {

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

QColor shiftLightness(QColor colour, double delta)
{
    const QColor hsl = colour.toHsl();
    const double lightness = std::clamp(hsl.lightnessF() + delta, 0.0, 1.0);
    // A grey has no hue and reports -1, which fromHslF accepts, so greys pass through unharmed.
    QColor shifted
        = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), static_cast<float>(lightness), hsl.alphaF());
    return shifted.toRgb();
}

int lerpChannel(int from, int to, double t)
{
    // Adding 0.5 before the cast rounds to nearest: from 10 to 13 at 0.5 gives 11.5 + 0.5 = 12.
    return std::clamp(static_cast<int>(from + (to - from) * t + 0.5), 0, 255);
}

QColor lerp(QColor from, QColor to, double t)
{
    return QColor(lerpChannel(from.red(), to.red(), t), lerpChannel(from.green(), to.green(), t),
        lerpChannel(from.blue(), to.blue(), t), lerpChannel(from.alpha(), to.alpha(), t));
}

} // namespace

QColor opacity0(QColor colour)
{
    return withAlpha(colour, 0);
}
QColor opacity10(QColor colour)
{
    return withAlpha(colour, 15);
}
QColor opacity15(QColor colour)
{
    return withAlpha(colour, 38);
}
QColor opacity30(QColor colour)
{
    return withAlpha(colour, 77);
}
QColor opacity38(QColor colour)
{
    return withAlpha(colour, 97);
}
QColor opacity50(QColor colour)
{
    return withAlpha(colour, 128);
}
QColor opacity60(QColor colour)
{
    return withAlpha(colour, 153);
}
QColor opacity80(QColor colour)
{
    return withAlpha(colour, 204);
}

QColor darken(QColor colour, int percent)
{
    if (percent < 1) {
        return colour;
    }
    // Exactly 100 still goes through the shift and keeps the alpha; only above it is the alpha
    // lost.
    if (percent > 100) {
        return QColor(0, 0, 0);
    }
    return shiftLightness(colour, -percent / 100.0);
}

QColor lighten(QColor colour, double percent)
{
    if (percent <= 0) {
        return colour;
    }
    if (percent > 100) {
        return QColor(255, 255, 255);
    }
    return shiftLightness(colour, percent / 100.0);
}

QColor blendDarken(QColor colour, bool darkScheme, double fraction)
{
    return lerp(colour, darkScheme ? QColor(255, 255, 255) : QColor(0, 0, 0), std::clamp(fraction, 0.0, 1.0));
}

QColor blendOver(QColor colour, QColor background, double share)
{
    // The colour's own alpha scales the share: opaque black at 0.5 over white mixes to 128 per
    // channel, and a half-transparent black would count only about a quarter.
    QColor over = lerp(background, colour, std::clamp(share * colour.alphaF(), 0.0, 1.0));
    over.setAlpha(255);
    return over;
}

QString hex(QColor colour)
{
    const QRgb rgb = colour.rgb();
    return QStringLiteral("#%1%2%3")
        .arg(qRed(rgb), 2, 16, QLatin1Char('0'))
        .arg(qGreen(rgb), 2, 16, QLatin1Char('0'))
        .arg(qBlue(rgb), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QColor toQColor(colour::Argb argb)
{
    return QColor::fromRgba(argb);
}

colour::Argb toArgb(QColor colour)
{
    return colour.rgba();
}

} // namespace vantrel::ui::kit
