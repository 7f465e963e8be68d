#include "colour/ColourSpace.h"

#include <cmath>

namespace vantrel::colour {

namespace {

constexpr std::array<Vec3, 3> kSrgbToXyz {{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};

constexpr std::array<Vec3, 3> kXyzToSrgb {{
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335},
}};

constexpr Vec3 kWhitePointD65 {95.047, 100.0, 108.883};

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    if (t > e) {
        return std::pow(t, 1.0 / 3.0);
    }
    return (kappa * t + 16) / 116;
}

double labInvf(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    if (ft3 > e) {
        return ft3;
    }
    return (116 * ft - 16) / kappa;
}

} // namespace

double roundHalfUp(double value)
{
    const double down = std::floor(value);
    return value - down >= 0.5 ? down + 1.0 : down;
}

double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0) {
        degrees = degrees + 360.0;
    }
    return degrees;
}

int sanitizeDegrees(int degrees)
{
    degrees = degrees % 360;
    if (degrees < 0) {
        degrees = degrees + 360;
    }
    return degrees;
}

double signum(double value)
{
    if (value < 0) {
        return -1;
    }
    return value == 0 ? 0 : 1;
}

double lerp(double start, double stop, double amount)
{
    return (1.0 - amount) * start + amount * stop;
}

double clamp(double low, double high, double value)
{
    if (value < low) {
        return low;
    }
    return value > high ? high : value;
}

Vec3 multiply(const Vec3 &row, const std::array<Vec3, 3> &matrix)
{
    return {row[0] * matrix[0][0] + row[1] * matrix[0][1] + row[2] * matrix[0][2],
        row[0] * matrix[1][0] + row[1] * matrix[1][1] + row[2] * matrix[1][2],
        row[0] * matrix[2][0] + row[1] * matrix[2][1] + row[2] * matrix[2][2]};
}

double linearized(int component)
{
    // Only 256 inputs: worked out once with the very same formula.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> values {};
        for (std::size_t i = 0; i < values.size(); i++) {
            const double normalized = static_cast<double>(i) / 255.0;
            values[i] = normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                                  : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
        }
        return values;
    }();
    return table[static_cast<std::size_t>(component & 255)];
}

int delinearized(double component)
{
    const double normalized = component / 100.0;
    double value = 0.0;
    if (normalized <= 0.0031308) {
        value = normalized * 12.92;
    } else {
        value = 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    }
    return static_cast<int>(clamp(0, 255, roundHalfUp(value * 255.0)));
}

Argb argbFromLinrgb(const Vec3 &linrgb)
{
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

Argb argbFromXyz(double x, double y, double z)
{
    const Vec3 linear = multiply({x, y, z}, kXyzToSrgb);
    return argbFromLinrgb(linear);
}

double yFromLstar(double lstar)
{
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}

double lstarFromY(double y)
{
    return labF(y / 100.0) * 116.0 - 16.0;
}

Vec3 xyzFromArgb(Argb argb)
{
    return multiply(
        {linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))}, kSrgbToXyz);
}

double lstarFromArgb(Argb argb)
{
    return 116.0 * labF(xyzFromArgb(argb)[1] / 100.0) - 16.0;
}

Argb argbFromLstar(double lstar)
{
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

Vec3 labFromArgb(Argb argb)
{
    const Vec3 xyz = xyzFromArgb(argb);
    const double fx = labF(xyz[0] / kWhitePointD65[0]);
    const double fy = labF(xyz[1] / kWhitePointD65[1]);
    const double fz = labF(xyz[2] / kWhitePointD65[2]);
    return {116.0 * fy - 16, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

} // namespace vantrel::colour
