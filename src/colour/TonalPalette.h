#pragma once

#include "colour/Hct.h"

namespace vantrel::colour {

// All tones of one hue and chroma. The chroma is what the palette asks for;
// a tone where sRGB cannot reach it gets the most that sRGB allows.
class TonalPalette final {
public:
    TonalPalette() = default;

    // The key colour is the tone nearest 50 that reaches the chroma.
    static TonalPalette fromHueAndChroma(double hue, double chroma);
    // Keeps the colour itself as the key colour.
    static TonalPalette fromHct(const Hct &hct);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    const Hct &keyColor() const { return m_keyColor; }

    Argb tone(double tone) const;
    Hct hctAt(double tone) const { return Hct::fromArgb(this->tone(tone)); }

    bool operator==(const TonalPalette &) const = default;

private:
    TonalPalette(double hue, double chroma, const Hct &keyColor);

    double m_hue = 0;
    double m_chroma = 0;
    Hct m_keyColor;
};

// The six palettes a scheme draws its roles from.
struct CorePalette {
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette tertiary;
    TonalPalette neutral;
    TonalPalette neutralVariant;
    TonalPalette error;

    bool operator==(const CorePalette &) const = default;
};

} // namespace vantrel::colour
