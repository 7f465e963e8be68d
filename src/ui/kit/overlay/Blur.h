#pragma once

#include <QImage>
#include <QPixmap>

namespace vantrel::ui::kit {

// A Gaussian-like blur of the picture with the edges mirrored, as the
// scrim's filter shows what lies behind an overlay. Three box passes stand
// in for the Gaussian; the work is done at half size, where a blur this
// wide loses nothing, so a full window blurs in a few milliseconds.
QImage blurImage(const QImage &image, double sigma);
QPixmap blurredPixmap(const QPixmap &picture, double sigma);

// The common filter's strength.
inline constexpr double kCommonBlurSigma = 5.0;

} // namespace vantrel::ui::kit
