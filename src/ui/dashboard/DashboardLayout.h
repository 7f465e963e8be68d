#pragma once

#include "model/Enums.h"

namespace vantrel::ui::dashboard {

// The spacing of the page's column, chosen by the height the page gets.
struct BodyLayout {
    // Between the node tile and the start button.
    int tileGap = 0;
    int bottomPadding = 0;
    // After the offline banner and after the account card.
    int sectionGap = 0;
    bool compact = false;

    bool operator==(const BodyLayout &) const = default;
};

BodyLayout bodyLayoutFor(double pageHeight);

// What the core-status chip shows beside its dot, by the window's width.
struct ChipParts {
    bool text = false;
    bool version = false;

    bool operator==(const ChipParts &) const = default;
};

ChipParts chipPartsFor(double windowWidth);

// The options grid: one column on narrow grids and large text.
struct DrawerGrid {
    int columns = 2;
    double cardHeight = 156;

    bool operator==(const DrawerGrid &) const = default;
};

DrawerGrid drawerGridFor(double gridWidth, double textScale);

// The drawer's width for a window width.
double drawerWidthFor(double windowWidth);

// Columns of the node sheet's cards for the width its body gets.
int nodeSheetColumns(double bodyWidth, model::ProxiesLayout layout);

} // namespace vantrel::ui::dashboard
