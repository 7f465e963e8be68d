#include "colour/TonalPalette.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace vantrel::colour {

namespace {

constexpr bool isYellow(double hue)
{
    return hue >= 105 && hue < 125;
}

// The highest chroma the hue reaches at each whole tone, filled in as asked.
// It depends on the hue alone, and a scheme builds several palettes of the
// seed's hue, so the last few hues are kept.
class MaxChromaByTone final {
public:
    explicit MaxChromaByTone(double hue)
        : m_hue(hue)
    {
        m_chroma.fill(std::numeric_limits<double>::quiet_NaN());
    }

    double hue() const { return m_hue; }

    double at(int tone)
    {
        double &cached = m_chroma[static_cast<std::size_t>(tone)];
        if (std::isnan(cached)) {
            cached = Hct::from(m_hue, 200.0, tone).chroma;
        }
        return cached;
    }

private:
    double m_hue;
    std::array<double, 102> m_chroma {};
};

MaxChromaByTone &maxChromaFor(double hue)
{
    thread_local std::array<std::optional<MaxChromaByTone>, 4> recent;
    thread_local std::size_t nextSlot = 0;
    for (auto &entry : recent) {
        if (entry && entry->hue() == hue) {
            return *entry;
        }
    }
    auto &slot = recent[nextSlot];
    nextSlot = (nextSlot + 1) % recent.size();
    slot.emplace(hue);
    return *slot;
}

// Binary search over whole tones for the tone nearest 50 at which the hue
// reaches the requested chroma; past the peak of the hue it settles on the
// tone of the highest chroma there is.
Hct findKeyColor(double hue, double requestedChroma)
{
    constexpr int pivotTone = 50;
    constexpr int toneStep = 1;
    constexpr double epsilon = 0.01;
    MaxChromaByTone &maxChroma = maxChromaFor(hue);

    int lowerTone = 0;
    int upperTone = 100;
    while (lowerTone < upperTone) {
        const int midTone = (lowerTone + upperTone) / 2;
        const bool isAscending = maxChroma.at(midTone) < maxChroma.at(midTone + toneStep);
        const bool sufficientChroma = maxChroma.at(midTone) >= requestedChroma - epsilon;
        if (sufficientChroma) {
            if (std::abs(lowerTone - pivotTone) < std::abs(upperTone - pivotTone)) {
                upperTone = midTone;
            } else {
                if (lowerTone == midTone) {
                    return Hct::from(hue, requestedChroma, lowerTone);
                }
                lowerTone = midTone;
            }
        } else if (isAscending) {
            lowerTone = midTone + toneStep;
        } else {
            upperTone = midTone;
        }
    }
    return Hct::from(hue, requestedChroma, lowerTone);
}

Argb average(Argb first, Argb second)
{
    const auto mean = [](int a, int b) { return static_cast<int>(roundHalfUp((a + b) / 2.0)); };
    return argbFromRgb(mean(redOf(first), redOf(second)), mean(greenOf(first), greenOf(second)),
        mean(blueOf(first), blueOf(second)));
}

} // namespace

TonalPalette::TonalPalette(double hue, double chroma, const Hct &keyColor)
    : m_hue(hue)
    , m_chroma(chroma)
    , m_keyColor(keyColor)
{
}

TonalPalette TonalPalette::fromHueAndChroma(double hue, double chroma)
{
    return TonalPalette(hue, chroma, findKeyColor(hue, chroma));
}

TonalPalette TonalPalette::fromHct(const Hct &hct)
{
    return TonalPalette(hct.hue, hct.chroma, hct);
}

Argb TonalPalette::tone(double tone) const
{
    // Yellows turn greenish at tone 99 where sRGB runs out of chroma; the
    // mean of 98 and 100 reads as the pale yellow that is meant.
    if (tone == 99 && isYellow(m_hue)) {
        return average(this->tone(98), this->tone(100));
    }
    return solveHct(m_hue, m_chroma, tone);
}

} // namespace vantrel::colour
