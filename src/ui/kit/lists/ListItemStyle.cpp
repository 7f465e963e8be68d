#include "ui/kit/lists/ListItemStyle.h"

namespace vantrel::ui::kit {

ListItemStyle listItemStyle(const Theme &theme)
{
    ListItemStyle style;
    style.tile = listTileStyle(theme);
    style.padding = QMarginsF(16, 0, 16, 0);
    style.switchPadding = QMarginsF(16, 0, 8, 0);
    style.minVerticalPadding = 12;
    style.denseOneLineHeight = theme.ap(48);
    style.denseTwoLineHeight = theme.ap(64);
    style.trailingGap = theme.ap(16);
    return style;
}

} // namespace vantrel::ui::kit
