/*
 * Measures how warm an sRGB colour is and finds colours related to an input by that warmth. The
 * constructor solves the input's chroma and tone at whole-degree hues, stores each result with its
 * warmth, and notes the coldest and warmest candidates. Those two set the 0 to 1 scale both
 * queries work on: one walks the circle in equal amounts of warmth, the other searches for
 * mirrored warmth. The queries write nothing back, so their order does not matter.
 */
#include "colour/Temperature.h"

#include <cmath>
#include <numbers>

namespace vantrel::colour {

// Works on the L*a*b* hue and chroma, not the CAM16 ones, and peaks at hue 50. Chroma 0 gives
// -0.5; chroma 50 gives about 0.8 at hue 50 and -1.8 at hue 230.
double rawTemperature(Argb argb)
{
    const Vec3 lab = labFromArgb(argb);
    const double hue = sanitizeDegrees(std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi);
    const double chroma = std::sqrt((lab[1] * lab[1]) + (lab[2] * lab[2]));
    return -0.5
        + 0.02 * std::pow(chroma, 1.07) * std::cos(sanitizeDegrees(hue - 50.0) * std::numbers::pi / 180.0);
}

ColourTemperature::ColourTemperature(const Hct &input)
    : m_input(input)
    , m_inputTemperature(rawTemperature(input.argb))
{
    // Runs to index 360 because a hue such as 359.6 rounds up to 360 and is used as an index
    // later.
    for (std::size_t hue = 0; hue < m_byHue.size(); hue++) {
        m_byHue[hue] = solveHct(static_cast<double>(hue), input.chroma, input.tone);
        m_temperatureByHue[hue] = rawTemperature(m_byHue[hue]);
    }
    // The candidates are the hue circle followed by the input. On ties the
    // coldest is the first of them and the warmest the last, as a stable
    // sort by warmth would put them.
    double coldestTemperature = m_temperatureByHue[0];
    double warmestTemperature = m_temperatureByHue[0];
    m_coldest = 0;
    m_warmest = 0;
    for (std::size_t hue = 1; hue < m_byHue.size(); hue++) {
        if (m_temperatureByHue[hue] < coldestTemperature) {
            coldestTemperature = m_temperatureByHue[hue];
            m_coldest = static_cast<int>(hue);
        }
        if (m_temperatureByHue[hue] >= warmestTemperature) {
            warmestTemperature = m_temperatureByHue[hue];
            m_warmest = static_cast<int>(hue);
        }
    }
    // The input counts as the last candidate, so a tie makes it the warmest but not the coldest.
    // If all are equal, m_coldest stays 0, m_warmest becomes -1 and the range is 0.
    if (m_inputTemperature < coldestTemperature) {
        m_coldest = -1;
    }
    if (m_inputTemperature >= warmestTemperature) {
        m_warmest = -1;
    }
}

double ColourTemperature::relativeTemperature(double temperature) const
{
    const auto at = [this](int index) {
        return index < 0 ? m_inputTemperature : m_temperatureByHue[static_cast<std::size_t>(index)];
    };
    const double range = at(m_warmest) - at(m_coldest);
    const double differenceFromColdest = temperature - at(m_coldest);
    // Without a spread there is no scale, so the middle is returned instead of dividing by zero.
    if (range == 0.0) {
        return 0.5;
    }
    return differenceFromColdest / range;
}

std::vector<Hct> ColourTemperature::analogous(int count, int divisions) const
{
    const auto temperatureAt = [this](int hue) { return m_temperatureByHue[static_cast<std::size_t>(hue)]; };
    const int startHue = static_cast<int>(roundHalfUp(m_input.hue));

    // The total change of warmth once round the circle, cut into equal steps.
    double lastTemperature = relativeTemperature(temperatureAt(startHue));
    double absoluteTotalDelta = 0.0;
    for (int i = 0; i < 360; i++) {
        const double temperature = relativeTemperature(temperatureAt(sanitizeDegrees(startHue + i)));
        absoluteTotalDelta += std::abs(temperature - lastTemperature);
        lastTemperature = temperature;
    }
    // A total of 2.4 over 12 divisions gives steps of 0.2.
    const double step = absoluteTotalDelta / divisions;

    // Walk the circle from the start hue and keep a hue each time the warmth
    // walked so far passes another step.
    std::vector<int> hues {startHue};
    int hueAddend = 1;
    double totalDelta = 0.0;
    lastTemperature = relativeTemperature(temperatureAt(startHue));
    const auto size = [&hues] { return static_cast<int>(hues.size()); };
    while (size() < divisions) {
        const int hue = sanitizeDegrees(startHue + hueAddend);
        const double temperature = relativeTemperature(temperatureAt(hue));
        totalDelta += std::abs(temperature - lastTemperature);
        bool indexSatisfied = totalDelta >= size() * step;
        int indexAddend = 1;
        // One degree can cross more than one step; the same hue is then stored again.
        while (indexSatisfied && size() < divisions) {
            hues.push_back(hue);
            indexSatisfied = totalDelta >= (size() + indexAddend) * step;
            indexAddend++;
        }
        lastTemperature = temperature;
        hueAddend++;
        // The whole circle has been walked; padding with the last hue keeps the list at
        // `divisions` entries and ends the loop.
        if (hueAddend > 360) {
            while (size() < divisions) {
                hues.push_back(hue);
            }
            break;
        }
    }

    // Negative indices count back from the end of the walk: with 12 hues, -2 becomes 10.
    const auto colourAt = [&](int index) {
        while (index < 0) {
            index += size();
        }
        return Hct::fromArgb(
            m_byHue[static_cast<std::size_t>(hues[static_cast<std::size_t>(index % size())])]);
    };
    std::vector<Hct> answers;
    // A count of 5 puts two colours on each side of the input; a count of 4 puts one before and
    // two after.
    const int increaseHueCount = (count - 1) / 2;
    for (int i = increaseHueCount; i >= 1; i--) {
        answers.push_back(colourAt(-i));
    }
    answers.push_back(m_input);
    const int decreaseHueCount = count - increaseHueCount - 1;
    for (int i = 1; i <= decreaseHueCount; i++) {
        answers.push_back(colourAt(i));
    }
    return answers;
}

Hct ColourTemperature::complement() const
{
    const auto hueOfCandidate = [this](int index) {
        return index < 0 ? m_input.hue : cam16HueChroma(m_byHue[static_cast<std::size_t>(index)]).hue;
    };
    const auto temperatureOf = [this](int index) {
        return index < 0 ? m_inputTemperature : m_temperatureByHue[static_cast<std::size_t>(index)];
    };
    // When a is not below b the arc runs through 0: from 350 to 20, an angle of 10 is inside.
    const auto isBetween = [](double angle, double a, double b) {
        return a < b ? a <= angle && angle <= b : a <= angle || angle <= b;
    };

    const double coldestHue = hueOfCandidate(m_coldest);
    const double coldestTemperature = temperatureOf(m_coldest);
    const double warmestHue = hueOfCandidate(m_warmest);
    const double range = temperatureOf(m_warmest) - coldestTemperature;
    // The search takes the arc that does not hold the input, so start and end swap according to
    // where the input lies.
    const bool startIsColdestToWarmest = isBetween(m_input.hue, coldestHue, warmestHue);
    const double startHue = startIsColdestToWarmest ? warmestHue : coldestHue;
    const double endHue = startIsColdestToWarmest ? coldestHue : warmestHue;

    double smallestError = 1000.0;
    // Stays the answer if no candidate wins: with a range of 0 the relative warmth is NaN, and the
    // comparison below is false.
    auto answer = static_cast<std::size_t>(roundHalfUp(m_input.hue));
    const double complementRelative = 1.0 - relativeTemperature(m_inputTemperature);
    for (double hueAddend = 0.0; hueAddend <= 360.0; hueAddend += 1.0) {
        const double hue = sanitizeDegrees(startHue + hueAddend);
        if (!isBetween(hue, startHue, endHue)) {
            continue;
        }
        const auto candidate = static_cast<std::size_t>(roundHalfUp(hue));
        const double relative = (m_temperatureByHue[candidate] - coldestTemperature) / range;
        const double error = std::abs(complementRelative - relative);
        if (error < smallestError) {
            smallestError = error;
            answer = candidate;
        }
    }
    return Hct::fromArgb(m_byHue[answer]);
}

} // namespace vantrel::colour
