#include "ui/dashboard/DashboardLayout.h"

#include <algorithm>
#include <cmath>

namespace vantrel::ui::dashboard {

BodyLayout bodyLayoutFor(double pageHeight)
{
    if (pageHeight < 640) {
        return {20, 16, 8, true};
    }
    if (pageHeight < 720) {
        return {32, 24, 16, true};
    }
    return {48, 88, 16, false};
}

ChipParts chipPartsFor(double windowWidth)
{
    return {windowWidth >= 380, windowWidth >= 520};
}

DrawerGrid drawerGridFor(double gridWidth, double textScale)
{
    if (gridWidth < 360 || textScale >= 1.3) {
        return {1, std::max(textScale * 46 + 92, 140.0)};
    }
    return {2, 156};
}

double drawerWidthFor(double windowWidth)
{
    return std::min(windowWidth * 0.92, 400.0);
}

int nodeSheetColumns(double bodyWidth, model::ProxiesLayout layout)
{
    const int standard = std::max(static_cast<int>(std::ceil(bodyWidth / 250)), 2);
    switch (layout) {
    case model::ProxiesLayout::tight:
        return standard + 1;
    case model::ProxiesLayout::loose:
        return standard - 1;
    case model::ProxiesLayout::standard:
        break;
    }
    return standard;
}

} // namespace vantrel::ui::dashboard
