#pragma once

// Contrast ratios between tones, as accessibility guidelines define them on
// relative luminance, and the tones that reach a given ratio.
namespace vantrel::colour::contrast {

double ratioOfTones(double toneA, double toneB);
// A tone at least `ratio` lighter (darker) than `tone`, or -1 when there is none.
double lighter(double tone, double ratio);
double darker(double tone, double ratio);
// As above, but 100 (0) when no tone reaches the ratio.
double lighterUnsafe(double tone, double ratio);
double darkerUnsafe(double tone, double ratio);

// The tone of a foreground on a background of `backgroundTone` that reaches
// `ratio`, on the side the background favours when both can.
double foregroundTone(double backgroundTone, double ratio);
bool tonePrefersLightForeground(double tone);

} // namespace vantrel::colour::contrast
