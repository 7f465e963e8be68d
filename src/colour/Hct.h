#pragma once

#include "colour/ColourSpace.h"

// HCT: the hue and chroma of CAM16 under standard viewing conditions, with
// the L* tone of CIE L*a*b*. Tone is what contrast is judged by, hue and
// chroma are what a palette keeps, so the schemes are built in this space.
namespace vantrel::colour {

struct Hct {
    double hue = 0; // degrees, [0, 360)
    double chroma = 0; // CAM16 chroma, 0 and up
    double tone = 0; // L*, 0..100
    Argb argb = 0xFF000000u;

    bool operator==(const Hct &) const = default;

    // The colour's own coordinates; alpha is kept in argb but plays no part.
    static Hct fromArgb(Argb argb);
    // The sRGB colour nearest to the request: hue and tone are kept, and the
    // chroma is lowered when sRGB cannot show it.
    static Hct from(double hue, double chroma, double tone);
};

// The solver behind Hct::from, for callers that only need the sRGB value.
Argb solveHct(double hue, double chroma, double tone);

// CAM16 hue (degrees) and chroma of an sRGB colour under the standard
// viewing conditions.
struct HueChroma {
    double hue;
    double chroma;
};
HueChroma cam16HueChroma(Argb argb);

} // namespace vantrel::colour
