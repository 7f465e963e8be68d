/*
 * Works out card heights, header heights and scroll offsets from line heights alone.
 * getScrollToSelectedOffset() looks up the selected proxy's index and hands it, with the height of
 * the stored card size, to rowOffset().
 */
#include "ui/proxies/ProxyMetrics.h"

#include "app/AppController.h"
#include "ui/kit/Measure.h"

#include <algorithm>

namespace vantrel::ui::proxies {

double ProxyMetrics::getItemHeight(kit::Measure &measure, model::ProxyCardType cardType)
{
    // Name block (two lines), gap, the description or type row, and the card's room.
    const double base = 2 * measure.bodyMediumHeight() + 16 + measure.bodySmallHeight() + 8 + 4;
    // With line heights of 20, 16 and 11 the base is 40 + 16 + 16 + 8 + 4 = 84. An expanded card
    // adds a label row, 84 + 11 + 6 = 101; the smallest gives up one name line, 84 - 20 = 64.
    switch (cardType) {
    case model::ProxyCardType::expand:
        return base + measure.labelSmallHeight() + 6;
    case model::ProxyCardType::shrink:
        return base;
    case model::ProxyCardType::min:
        return base - measure.bodyMediumHeight();
    }
    return base;
}

double ProxyMetrics::listHeaderHeight(kit::Measure &measure)
{
    return measure.titleMediumHeight() + 20 + 4 + measure.bodyMediumHeight() + 2;
}

double ProxyMetrics::rowOffset(int index, int columns, double itemHeight)
{
    // The bounds keep a negative index on the first row and a column count of 0 from dividing by
    // zero. Index 7 in 3 columns is row 2; at height 84 that gives 2 * 84 + 1 * 8 = 176.
    const int row = std::max(index, 0) / std::max(columns, 1);
    return row * itemHeight + (row - 1) * kGap;
}

double ProxyMetrics::getScrollToSelectedOffset(app::AppController &controller, kit::Measure &measure,
    const QString &groupName, const QList<model::Proxy> &proxies)
{
    const int columns = controller.getProxiesColumns();
    const model::ProxyCardType cardType = controller.globalState().config().proxiesStyle.cardType;
    const std::optional<QString> selected = controller.getSelectedProxyName(groupName);
    // Stays 0 as well when the group has no selected name.
    int index = 0;
    if (selected) {
        const auto found = std::find_if(proxies.begin(), proxies.end(),
            [&](const model::Proxy &proxy) { return proxy.name == *selected; });
        if (found != proxies.end()) {
            index = static_cast<int>(found - proxies.begin());
        }
    }
    return rowOffset(index, columns, getItemHeight(measure, cardType));
}

} // namespace vantrel::ui::proxies
