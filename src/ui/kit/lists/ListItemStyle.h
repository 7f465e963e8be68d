#pragma once

#include "ui/kit/controls/ControlStyles.h"

#include <QMarginsF>

namespace vantrel::ui::kit {

// The look of a settings row: the list tile's colours and type, with the
// row's own insets (16 each side, 8 on the right of a switch row) and the
// least room kept above and below the text.
struct ListItemStyle {
    ListTileStyle tile;
    QMarginsF padding;
    QMarginsF switchPadding;
    double minVerticalPadding = 12;
    double denseOneLineHeight = 48;
    double denseTwoLineHeight = 64;
    double trailingGap = 16;
};

ListItemStyle listItemStyle(const Theme &theme);

} // namespace vantrel::ui::kit
