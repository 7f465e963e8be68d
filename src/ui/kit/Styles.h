#pragma once

#include "ui/kit/Theme.h"

#include <QColor>
#include <QMarginsF>

namespace vantrel::ui::kit {

// Typed looks built from the theme. Paint code reads only its style, so a
// theme change is a new style and a repaint.

struct ChipStyle {
    double height = 32;
    double radius = 10;
    double borderWidth = 1;
    QColor border;
    QColor background;
    QColor content;
    QColor disabledContent;
    QColor stateLayer;
    QColor focusRing;
    TextStyle label;
    double iconSize = 18;
    // Inside the border, before the avatar and after the delete icon.
    double padding = 8;
    // Around the label, left and right.
    double labelPadding = 4;
    StateOpacities states;
};

struct TooltipStyle {
    QColor background;
    TextStyle text;
    QMarginsF padding;
    double radius = 4;
    double gap = 4;
    double maxWidth = 320;
};

// Running text where a part is given no style of its own.
TextStyle plainTextStyle(const Theme &theme);
ChipStyle chipStyle(const Theme &theme);
TooltipStyle tooltipStyle(const Theme &theme);

} // namespace vantrel::ui::kit
