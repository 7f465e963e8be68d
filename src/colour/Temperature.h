#pragma once

#include "colour/Hct.h"

#include <array>
#include <vector>

namespace vantrel::colour {

// Warm and cool relations of one colour: the same chroma and tone taken
// round the hue circle and ordered by a warmth measure on L*a*b*. Gives the
// analogous colours and the complement that the content and fidelity
// schemes take their tertiary colour from.
class ColourTemperature final {
public:
    explicit ColourTemperature(const Hct &input);

    // `count` colours spaced evenly in warmth, the input in the middle; the
    // hue circle is cut into `divisions` steps of equal warmth.
    std::vector<Hct> analogous(int count, int divisions) const;
    // The colour whose warmth mirrors the input's between the coldest and
    // the warmest.
    Hct complement() const;

private:
    // Warmth relative to the coldest (0) and the warmest (1) colour.
    double relativeTemperature(double temperature) const;

    Hct m_input;
    double m_inputTemperature = 0;
    std::array<Argb, 361> m_byHue {}; // index = whole degrees, 0..360
    std::array<double, 361> m_temperatureByHue {};
    // Index into m_byHue, or -1 for the input itself.
    int m_coldest = -1;
    int m_warmest = -1;
};

// The raw warmth measure: positive for warm colours, negative for cool ones.
double rawTemperature(Argb argb);

} // namespace vantrel::colour
