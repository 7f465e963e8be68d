#include "ui/panel/common/PanelLayout.h"

#include <algorithm>
#include <cmath>

namespace vantrel::ui::panel {

int planGridColumnCount(double width)
{
    if (!std::isfinite(width) || width < 680) {
        return 1;
    }
    return static_cast<int>(std::clamp(std::floor(width / 380), 2.0, 4.0));
}

QList<int> carouselPrefetchIndexes(int current, int count)
{
    if (count < 1) {
        return {};
    }
    const int n = std::clamp(count, 1, 3);
    QList<int> indexes;
    indexes.reserve(n);
    for (int offset = 0; offset < n; ++offset) {
        // Widened first: a current index near the integer limit must still wrap, not overflow.
        const long long sum = static_cast<long long>(current) + offset;
        indexes.append(static_cast<int>(((sum % count) + count) % count));
    }
    return indexes;
}

} // namespace vantrel::ui::panel
