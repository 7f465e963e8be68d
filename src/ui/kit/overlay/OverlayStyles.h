#pragma once

#include "ui/kit/Theme.h"

#include <QColor>
#include <QMarginsF>
#include <QSizeF>

namespace vantrel::ui::kit {

struct SheetStyle {
    QColor background;
    // The side sheet's hairline edge.
    QColor outline;
    double outlineWidth = 1;
    // Top corners of the bottom sheet.
    double bottomSheetRadius = 16;
    // A bottom sheet is never wider than this, and unless it scrolls its
    // own content, never taller than this share of the window.
    double bottomSheetMaxWidth = 640;
    double bottomSheetMaxHeightShare = 9.0 / 16.0;
    QColor dragHandle;
    QSizeF dragHandleSize {32, 4};
    double dragHandleTop = 16;
    QColor scrim;
    TextStyle title;
    QColor titleColor;
    double barHeight = 64;
};

struct DialogStyle {
    QColor background;
    double radius = 16;
    TextStyle title;
    TextStyle body;
    QMarginsF padding {24, 24, 24, 24};
    // The toolkit's content insets of an alert dialog when none are given.
    QMarginsF contentPadding {24, 16, 24, 24};
    QColor scrim;
    double maxContentWidth = 300;
    double maxContentHeight = 500;
    // Room the dialog keeps to the window's edges on each axis.
    double windowMargin = 40;
};

struct PopupMenuStyle {
    QColor background;
    QColor border;
    double radius = 12;
    double borderWidth = 1;
    QColor content;
    QColor danger;
    QColor divider;
    TextStyle label;
    TextStyle subTitle;
    QColor subTitleColor;
    double minEntryWidth = 200;
    double entryPadding = 16;
    double entryRightPadding = 64;
    double iconSize = 19;
    double iconGap = 16;
    // Press and hover highlights as alpha of the entry's colour; the
    // dangerous entries use twice as much.
    double pressOverlay = 0.08;
    double hoverOverlay = 0.05;
    // Alpha of a disabled entry's colour.
    int disabledAlpha = 77;
};

SheetStyle sheetStyle(const Theme &theme);
DialogStyle dialogStyle(const Theme &theme);
PopupMenuStyle popupMenuStyle(const Theme &theme);

} // namespace vantrel::ui::kit
