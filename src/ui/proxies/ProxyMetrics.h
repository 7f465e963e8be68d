#pragma once

#include "model/CommonRecords.h"
#include "model/Enums.h"

#include <QList>
#include <QString>

namespace vantrel::app {
class AppController;
} // namespace vantrel::app

namespace vantrel::ui::kit {
class Measure;
} // namespace vantrel::ui::kit

namespace vantrel::ui::proxies {

// The sizes the proxy grid and list share, pure arithmetic on the window's
// cached line heights, so that every card has an exact extent and scroll
// offsets need no layout.
struct ProxyMetrics {
    static constexpr double kGap = 8;
    // The grid's insets: the bottom leaves room for the floating button.
    static constexpr double kInsetLeft = 16;
    static constexpr double kInsetTop = 16;
    static constexpr double kInsetRight = 16;
    static constexpr double kInsetBottom = 96;
    // Inside a card: the content's side insets and the room above and below it.
    static constexpr double kCardPadding = 12;
    static constexpr double kCardRoom = 20;

    // The height of one proxy card of that size.
    static double getItemHeight(kit::Measure &measure, model::ProxyCardType cardType);
    // The height of one group header of the proxies list.
    static double listHeaderHeight(kit::Measure &measure);
    // The offset of the row holding `index` in a grid of `columns`: the first
    // row gives -8; callers add their own insets and clamp.
    static double rowOffset(int index, int columns, double itemHeight);
    // The offset of the row of the group's selected proxy among `proxies`,
    // with the screen's column count and stored card size; the first row when
    // the selected proxy is not among them.
    static double getScrollToSelectedOffset(app::AppController &controller, kit::Measure &measure,
        const QString &groupName, const QList<model::Proxy> &proxies);
};

} // namespace vantrel::ui::proxies
