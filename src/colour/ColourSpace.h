#pragma once

#include <array>
#include <cstdint>

// sRGB, linear RGB, CIE XYZ, L*a*b* and the small numeric helpers that the
// rest of the colour engine shares. Every formula keeps the operand order of
// the reference implementation, because the schemes must match it to the
// last bit of each 8-bit channel.
namespace vantrel::colour {

using Argb = std::uint32_t;
using Vec3 = std::array<double, 3>;

constexpr Argb argbFromRgb(int red, int green, int blue)
{
    return 0xFF000000u | (static_cast<Argb>(red & 255) << 16) | (static_cast<Argb>(green & 255) << 8)
        | static_cast<Argb>(blue & 255);
}
constexpr int alphaOf(Argb argb)
{
    return static_cast<int>((argb >> 24) & 255);
}
constexpr int redOf(Argb argb)
{
    return static_cast<int>((argb >> 16) & 255);
}
constexpr int greenOf(Argb argb)
{
    return static_cast<int>((argb >> 8) & 255);
}
constexpr int blueOf(Argb argb)
{
    return static_cast<int>(argb & 255);
}

// Rounds halves up (towards positive infinity), not away from zero: the
// reference rounds this way, and the thresholds of the engine depend on it.
double roundHalfUp(double value);

// Degrees into [0, 360).
double sanitizeDegrees(double degrees);
int sanitizeDegrees(int degrees);

double signum(double value);
double lerp(double start, double stop, double amount);
double clamp(double low, double high, double value);

// An 8-bit channel to linear light, 0..100.
double linearized(int component);
// Linear light 0..100 to an 8-bit channel, rounded and clamped.
int delinearized(double component);
Argb argbFromLinrgb(const Vec3 &linrgb);
Argb argbFromXyz(double x, double y, double z);

// Relative luminance Y (0..100) and L* tone (0..100).
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
// The grey of the given tone.
Argb argbFromLstar(double lstar);

Vec3 xyzFromArgb(Argb argb);
Vec3 labFromArgb(Argb argb);

// Row vector times the transpose of a 3×3 matrix given by rows.
Vec3 multiply(const Vec3 &row, const std::array<Vec3, 3> &matrix);

} // namespace vantrel::colour
