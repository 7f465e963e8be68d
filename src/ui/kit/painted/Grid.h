#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>

#include <optional>
#include <vector>

namespace vantrel::ui::kit {

// One tile of a Grid: how many columns it spans and, optionally, how many
// cell heights (cells are square in pitch); without that its own height
// for the width counts.
struct GridItem {
    QWidget *child = nullptr;
    int crossAxisCellCount = 1;
    std::optional<int> mainAxisCellCount;
};

// A column-filling layout for tiles of several columns: each tile goes to
// the topmost place wide enough for it, left before right. Tiles that do
// not fit in the height given are cut off by the parent widget.
class Grid final : public QLayout {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Grid)

public:
    // Offsets closer than this count as level, so rounding in tile heights
    // never pushes a tile to another column.
    static constexpr double kLevelTolerance = 2.0000000001;

    struct Origin {
        int column = 0;
        double offset = 0;
    };

    explicit Grid(QWidget *parent = nullptr, int crossAxisCount = 1, double mainAxisSpacing = 0,
        double crossAxisSpacing = 0);
    ~Grid() override;

    void addItem(GridItem item);
    void setCrossAxisCount(int count);
    void setMainAxisSpacing(double spacing);
    void setCrossAxisSpacing(double spacing);
    int crossAxisCount() const { return m_crossAxisCount; }

    // Where a tile of `span` columns goes given the columns' filled heights.
    static Origin placementOrigin(const std::vector<double> &offsets, int span);

    // The tiles' rectangles and the computed height for a width.
    struct Placement {
        std::vector<QRectF> tiles;
        double height = 0;
    };
    Placement place(double width) const;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Entry {
        QLayoutItem *item;
        int crossAxisCellCount;
        std::optional<int> mainAxisCellCount;
    };

    QList<Entry> m_entries;
    int m_crossAxisCount;
    double m_mainAxisSpacing;
    double m_crossAxisSpacing;
};

} // namespace vantrel::ui::kit
