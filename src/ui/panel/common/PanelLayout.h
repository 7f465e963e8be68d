#pragma once

#include <QList>

namespace vantrel::ui::panel {

// Columns of the shop's plan grid for the width it has: 1 below 680, else one per 380, 2 to 4.
int planGridColumnCount(double width);

// The carousel images to load ahead: the current one and up to two after it, wrapping round.
QList<int> carouselPrefetchIndexes(int current, int count);

} // namespace vantrel::ui::panel
