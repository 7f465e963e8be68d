#include "ui/kit/overlay/Blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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

// One box pass of radius r along rows (or columns, through the strides).
void boxPass(const QRgb *in, QRgb *out, int length, int lines, int step, int lineStep, int r)
{
    const int window = 2 * r + 1;
    for (int line = 0; line < lines; ++line) {
        const QRgb *src = in + static_cast<std::ptrdiff_t>(line) * lineStep;
        QRgb *dst = out + static_cast<std::ptrdiff_t>(line) * lineStep;
        std::array<int, 4> sum {};
        const auto add = [&](int index, int sign) {
            const QRgb p = src[static_cast<std::ptrdiff_t>(mirror(index, length)) * step];
            sum[0] += sign * qRed(p);
            sum[1] += sign * qGreen(p);
            sum[2] += sign * qBlue(p);
            sum[3] += sign * qAlpha(p);
        };
        for (int k = -r; k <= r; ++k) {
            add(k, 1);
        }
        for (int i = 0; i < length; ++i) {
            dst[static_cast<std::ptrdiff_t>(i) * step]
                = qRgba(sum[0] / window, sum[1] / window, sum[2] / window, sum[3] / window);
            add(i + r + 1, 1);
            add(i - r, -1);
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
    std::vector<QRgb> buffer(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    auto *data = reinterpret_cast<QRgb *>(small.bits());
    for (int r : boxRadii(sigma / 2)) {
        if (r <= 0) {
            continue;
        }
        boxPass(data, buffer.data(), w, h, 1, w, r);
        boxPass(buffer.data(), data, h, w, w, 1, r);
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
