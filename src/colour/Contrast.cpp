#include "colour/Contrast.h"

#include "colour/ColourSpace.h"

#include <cmath>

namespace vantrel::colour::contrast {

namespace {

double ratioOfYs(double y1, double y2)
{
    const double lighterY = y1 > y2 ? y1 : y2;
    const double darkerY = lighterY == y2 ? y1 : y2;
    return (lighterY + 5.0) / (darkerY + 5.0);
}

// How far the luminance round trip may fall short of the ratio before the
// answer counts as not reached.
constexpr double kTolerance = 0.04;
// Nudges the tone past rounding, so the rendered colour keeps the ratio.
constexpr double kTonePadding = 0.4;

} // namespace

double ratioOfTones(double toneA, double toneB)
{
    toneA = clamp(0.0, 100.0, toneA);
    toneB = clamp(0.0, 100.0, toneB);
    return ratioOfYs(yFromLstar(toneA), yFromLstar(toneB));
}

double lighter(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0) {
        return -1.0;
    }
    const double darkY = yFromLstar(tone);
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    if (realContrast < ratio && std::abs(realContrast - ratio) > kTolerance) {
        return -1;
    }
    const double result = lstarFromY(lightY) + kTonePadding;
    return result < 0 || result > 100 ? -1 : result;
}

double darker(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0) {
        return -1.0;
    }
    const double lightY = yFromLstar(tone);
    const double darkY = ((lightY + 5.0) / ratio) - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    if (realContrast < ratio && std::abs(realContrast - ratio) > kTolerance) {
        return -1;
    }
    const double result = lstarFromY(darkY) - kTonePadding;
    return result < 0 || result > 100 ? -1 : result;
}

double lighterUnsafe(double tone, double ratio)
{
    const double safe = lighter(tone, ratio);
    return safe < 0.0 ? 100.0 : safe;
}

double darkerUnsafe(double tone, double ratio)
{
    const double safe = darker(tone, ratio);
    return safe < 0.0 ? 0.0 : safe;
}

bool tonePrefersLightForeground(double tone)
{
    return roundHalfUp(tone) < 60.0;
}

double foregroundTone(double backgroundTone, double ratio)
{
    const double lighterTone = lighterUnsafe(backgroundTone, ratio);
    const double darkerTone = darkerUnsafe(backgroundTone, ratio);
    const double lighterRatio = ratioOfTones(lighterTone, backgroundTone);
    const double darkerRatio = ratioOfTones(darkerTone, backgroundTone);
    if (tonePrefersLightForeground(backgroundTone)) {
        // When neither side reaches the ratio and they are about even, light
        // text still reads better on a dark-ish background.
        const bool negligibleDifference
            = std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligibleDifference ? lighterTone
                                                                                            : darkerTone;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

} // namespace vantrel::colour::contrast
