#include "ui/kit/painted/Grid.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel::ui::kit {

Grid::Grid(QWidget *parent, int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing)
    : QLayout(parent)
    , m_crossAxisCount(std::max(1, crossAxisCount))
    , m_mainAxisSpacing(mainAxisSpacing)
    , m_crossAxisSpacing(crossAxisSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

Grid::~Grid()
{
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void Grid::addItem(GridItem item)
{
    addChildWidget(item.child);
    m_entries.append(
        {new QWidgetItem(item.child), std::max(1, item.crossAxisCellCount), item.mainAxisCellCount});
    invalidate();
}

void Grid::addItem(QLayoutItem *item)
{
    m_entries.append({item, 1, std::nullopt});
    invalidate();
}

void Grid::setCrossAxisCount(int count)
{
    count = std::max(1, count);
    if (count != m_crossAxisCount) {
        m_crossAxisCount = count;
        invalidate();
    }
}

void Grid::setMainAxisSpacing(double spacing)
{
    if (spacing != m_mainAxisSpacing) {
        m_mainAxisSpacing = spacing;
        invalidate();
    }
}

void Grid::setCrossAxisSpacing(double spacing)
{
    if (spacing != m_crossAxisSpacing) {
        m_crossAxisSpacing = spacing;
        invalidate();
    }
}

QLayoutItem *Grid::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index].item : nullptr;
}

QLayoutItem *Grid::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size()) {
        return nullptr;
    }
    QLayoutItem *item = m_entries.takeAt(index).item;
    invalidate();
    return item;
}

int Grid::count() const
{
    return static_cast<int>(m_entries.size());
}

Grid::Origin Grid::placementOrigin(const std::vector<double> &offsets, int span)
{
    const int n = static_cast<int>(offsets.size());
    constexpr double e = kLevelTolerance;
    Origin best {0, std::numeric_limits<double>::infinity()};
    for (int i = 0; i < n; ++i) {
        const double o = offsets[static_cast<std::size_t>(i)];
        // Only a column lower by at least the tolerance replaces the best, so
        // of two level columns the left one wins.
        if (!(o < best.offset && std::abs(best.offset - o) >= e)) {
            continue;
        }
        int run = 0;
        int first = 0;
        for (int j = 0; j < n && run < span; ++j) {
            if (n - j < span - run) {
                break;
            }
            const double other = offsets[static_cast<std::size_t>(j)];
            if (other < o || std::abs(other - o) < e) {
                if (run == 0) {
                    first = j;
                }
                ++run;
            } else {
                run = 0;
            }
        }
        if (run == span) {
            best = {first, o};
        }
    }
    return best;
}

Grid::Placement Grid::place(double width) const
{
    Placement placement;
    const int n = m_crossAxisCount;
    std::vector<double> offsets(static_cast<std::size_t>(n), 0.0);
    const double cell = (m_crossAxisSpacing + width) / n;
    for (const Entry &entry : m_entries) {
        const int span = std::min(entry.crossAxisCellCount, n);
        const double tileWidth = span * cell - m_crossAxisSpacing;
        double height = 0;
        if (entry.mainAxisCellCount) {
            height = *entry.mainAxisCellCount * cell - m_mainAxisSpacing;
        } else {
            const int w = static_cast<int>(std::lround(tileWidth));
            height = entry.item->hasHeightForWidth() ? entry.item->heightForWidth(w)
                                                     : entry.item->sizeHint().height();
        }
        const Origin origin = placementOrigin(offsets, span);
        placement.tiles.emplace_back(origin.column * cell, origin.offset, tileWidth, height);
        for (int c = origin.column; c < origin.column + span; ++c) {
            offsets[static_cast<std::size_t>(c)] = origin.offset + height + m_mainAxisSpacing;
        }
    }
    // No tiles leave a negative height, which the widget's minimum raises.
    placement.height = *std::max_element(offsets.begin(), offsets.end()) - m_mainAxisSpacing;
    return placement;
}

int Grid::heightForWidth(int width) const
{
    return std::max(0, static_cast<int>(std::ceil(place(width).height)));
}

QSize Grid::sizeHint() const
{
    int widest = 0;
    for (const Entry &entry : m_entries) {
        widest = std::max(widest, entry.item->sizeHint().width());
    }
    const int width = widest * m_crossAxisCount;
    return {width, heightForWidth(width)};
}

QSize Grid::minimumSize() const
{
    return {0, 0};
}

void Grid::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const Placement placement = place(rect.width());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const QRectF tile = placement.tiles[static_cast<std::size_t>(i)].translated(rect.topLeft());
        // Rounding both edges keeps neighbouring tiles flush.
        const QPoint topLeft(
            static_cast<int>(std::lround(tile.left())), static_cast<int>(std::lround(tile.top())));
        const QPoint bottomRight(
            static_cast<int>(std::lround(tile.right())), static_cast<int>(std::lround(tile.bottom())));
        m_entries[i].item->setGeometry(QRect(topLeft, bottomRight - QPoint(1, 1)));
    }
}

} // namespace vantrel::ui::kit
