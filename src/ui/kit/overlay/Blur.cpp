#include "ui/kit/overlay/Blur.h"

#include <array>
#include <cmath>
#include <memory>

namespace vantrel::ui::kit {

namespace {

// Reflects an index that fell off either end back inside [0, n).
int mirror(int i, int n)
{
    if (n == 1) {
        return 0;
    }
    const int period = 2 * n - 2;
    i %= period;
    if (i < 0) {
        i += period;
    }
    return i < n ? i : period - i;
}

// One box pass of radius r along rows (or columns, through the strides). The running sums are
// plain integers, the channels are taken apart by shifts and only the indices that fall off an
// end are mirrored: every dialog blurs the whole window behind it, and the sanitized, unoptimized
// build runs this loop as written, a call for every helper it names.
void boxPass(const QRgb *in, QRgb *out, int length, int lines, int step, int lineStep, int r)
{
    const unsigned window = 2 * static_cast<unsigned>(r) + 1;
    const std::ptrdiff_t stride = step;
    for (int line = 0; line < lines; ++line) {
        const QRgb *src = in + static_cast<std::ptrdiff_t>(line) * lineStep;
        QRgb *dst = out + static_cast<std::ptrdiff_t>(line) * lineStep;
        unsigned alpha = 0;
        unsigned red = 0;
        unsigned green = 0;
        unsigned blue = 0;
        for (int k = -r; k <= r; ++k) {
            const QRgb p = src[mirror(k, length) * stride];
            alpha += p >> 24;
            red += (p >> 16) & 0xffu;
            green += (p >> 8) & 0xffu;
            blue += p & 0xffu;
        }
        for (int i = 0; i < length; ++i) {
            dst[i * stride] = ((alpha / window) << 24) | ((red / window) << 16) | ((green / window) << 8)
                | (blue / window);
            const int entering = i + r + 1;
            const int leaving = i - r;
            const QRgb added = src[(entering < length ? entering : mirror(entering, length)) * stride];
            const QRgb dropped = src[(leaving >= 0 ? leaving : mirror(leaving, length)) * stride];
            // Each difference wraps as an unsigned number; the sum it lands in never goes below zero.
            alpha += (added >> 24) - (dropped >> 24);
            red += ((added >> 16) & 0xffu) - ((dropped >> 16) & 0xffu);
            green += ((added >> 8) & 0xffu) - ((dropped >> 8) & 0xffu);
            blue += (added & 0xffu) - (dropped & 0xffu);
        }
    }
}

// Radii of three boxes whose sequence matches a Gaussian of this sigma.
std::array<int, 3> boxRadii(double sigma)
{
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double m = std::round(
        (12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3) / (-4.0 * lower - 4));
    std::array<int, 3> radii {};
    for (int i = 0; i < 3; ++i) {
        radii[static_cast<std::size_t>(i)] = ((i < m ? lower : upper) - 1) / 2;
    }
    return radii;
}

} // namespace

QImage blurImage(const QImage &image, double sigma)
{
    if (image.isNull() || sigma <= 0) {
        return image;
    }
    const QSize full = image.size();
    QImage small = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .scaled((full + QSize(1, 1)) / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int w = small.width();
    const int h = small.height();
    // Left unfilled: each pass writes every pixel before the next one reads it.
    const auto buffer
        = std::make_unique_for_overwrite<QRgb[]>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    auto *data = reinterpret_cast<QRgb *>(small.bits());
    for (int r : boxRadii(sigma / 2)) {
        if (r <= 0) {
            continue;
        }
        boxPass(data, buffer.get(), w, h, 1, w, r);
        boxPass(buffer.get(), data, h, w, w, 1, r);
    }
    return small.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPixmap blurredPixmap(const QPixmap &picture, double sigma)
{
    if (picture.isNull()) {
        return picture;
    }
    QImage image = blurImage(picture.toImage(), sigma * picture.devicePixelRatio());
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(picture.devicePixelRatio());
    return result;
}

} // namespace vantrel::ui::kit
