/*
 * Checks a masonry grid layout and a colour palette made of a hue ring around a saturation and
 * value square. The grid is tested by asking place for rectangles at a given width, by its search
 * for the next free spot, and once by activating it as a real layout. The palette is tested
 * through its static hit regions and then with simulated mouse drags, whose outcome is read from
 * both the palette and the ColorHolder it edits. The last test saves both widgets side by side in
 * each brightness.
 */
#include "PaintedTestSupport.h"
#include "support/WidgetShot.h"
#include "ui/kit/painted/Grid.h"
#include "ui/kit/painted/Palette.h"

#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel::ui::kit;
using vantrel::test::PaintedWindow;

namespace {

// The tile has no parent yet; the caller hands it on to a grid.
QWidget *tileOfHeight(int height)
{
    auto *tile = new QWidget;
    tile->setFixedHeight(height);
    return tile;
}

TEST(GridTest, MasonryPlacementKeepsLevelColumnsInOrder)
{
    QWidget host;
    auto *grid = new Grid(&host, 3);
    std::vector<QWidget *> tiles;
    // Each tile goes to the column that ends highest, the leftmost on a tie. After three tiles the
    // columns end at 100, 50 and 80, so the fourth goes to the middle at 50 and ends at 80. That
    // ties with the right column, and the fifth takes the middle again, ending at 140, the height
    // of the grid.
    for (const int height : {100, 50, 80, 30, 60}) {
        tiles.push_back(tileOfHeight(height));
        grid->addItem(GridItem {tiles.back(), 1, std::nullopt});
    }
    host.resize(300, 400);
    const Grid::Placement placement = grid->place(300);
    const std::vector<QRectF> expected {QRectF(0, 0, 100, 100), QRectF(100, 0, 100, 50),
        QRectF(200, 0, 100, 80), QRectF(100, 50, 100, 30), QRectF(100, 80, 100, 60)};
    EXPECT_EQ(placement.tiles, expected);
    EXPECT_DOUBLE_EQ(placement.height, 140);
    EXPECT_EQ(grid->heightForWidth(300), 140);
    // place only computes; the tiles get their geometry once the layout is activated.
    grid->activate();
    EXPECT_EQ(tiles[4]->geometry(), QRect(100, 80, 100, 60));
}

TEST(GridTest, PlacementSearch)
{
    struct Case {
        const char *name;
        std::vector<double> offsets;
        int span;
        int column;
        double offset;
    };
    // A tile spanning several columns needs a run of them and must start below the tallest, unless
    // they differ by no more than a small tolerance. With 100 and 101.5 the run counts as level
    // and its offset is 100, not 101.5. A column further right wins only when it is clearly lower:
    // 7.9 beats 10 by 2.1.
    const Case cases[] = {
        {"span two beside a tall column", {100, 0, 0}, 2, 1, 0},
        {"no level run: below both", {0, 100}, 2, 0, 100},
        {"1.5 apart counts as level", {100, 101.5}, 2, 0, 100},
        {"2 apart still level", {10, 12}, 1, 0, 10},
        {"lower by the tolerance wins", {10, 7.9}, 1, 1, 7.9},
    };
    for (const Case &c : cases) {
        const Grid::Origin origin = Grid::placementOrigin(c.offsets, c.span);
        EXPECT_EQ(origin.column, c.column) << c.name;
        EXPECT_DOUBLE_EQ(origin.offset, c.offset) << c.name;
    }
}

TEST(GridTest, SpansCellHeightsAndEmptyGrid)
{
    // The swatch grid: 72 wide, two columns, one tall tile and two small.
    QWidget host;
    auto *grid = new Grid(&host, 2);
    // The last number is a height in cells, where a cell is as high as a column is wide, here 36.
    // Two cells make 72, and the third tile goes under the second because that column ends at 36.
    // Without a number the tile's own height counts.
    grid->addItem(GridItem {new QWidget, 1, 2});
    grid->addItem(GridItem {new QWidget, 1, 1});
    grid->addItem(GridItem {new QWidget, 1, 1});
    const auto swatch = grid->place(72).tiles;
    EXPECT_EQ(
        swatch, (std::vector<QRectF> {QRectF(0, 0, 36, 72), QRectF(36, 0, 36, 36), QRectF(36, 36, 36, 36)}));

    QWidget other;
    auto *wide = new Grid(&other, 2, 10, 10);
    // Five columns are cut to the two there are: two of 100 plus the gap of 10 fill the 210.
    wide->addItem(GridItem {tileOfHeight(40), 5, std::nullopt});
    EXPECT_EQ(wide->place(210).tiles.front(), QRectF(0, 0, 210, 40)) << "a span wider than the grid is cut";

    QWidget empty;
    auto *none = new Grid(&empty, 3, 8);
    // The gap after the last row is taken off even when there is no row, so place gives 0 - 8.
    // heightForWidth must not pass a negative height on to Qt and stops at 0.
    EXPECT_DOUBLE_EQ(none->place(100).height, -8);
    EXPECT_EQ(none->heightForWidth(100), 0);
}

// Presses the palette at an offset from its centre.
void pressAt(Palette &palette, QPointF d)
{
    // 125 is half of the 250 pixel box that the palette under test is given; another size would
    // need another centre. Positive y points down.
    const QPoint at = (QPointF(125, 125) + d).toPoint();
    QTest::mousePress(&palette, Qt::LeftButton, {}, at);
}

TEST(PaletteTest, RegionsInA250Box)
{
    const QSizeF box(250, 250);
    const double h = Palette::squareHalfSide(box);
    // The square's corners lie 97 from the centre, 8 short of the ring's inner edge at 105, which
    // makes half a side about 68.6.
    EXPECT_NEAR(h, 97 / std::sqrt(2.0), 1e-12);
    struct Case {
        QPointF d;
        Palette::Region region;
    };
    // Both edges of the ring belong to it, while the edge of the square does not. A distance of 80
    // falls in the gap between them, and (120, 120) is about 170 away, in a corner of the box
    // outside the ring.
    const Case cases[] = {
        {{105, 0}, Palette::Region::ring},
        {{125, 0}, Palette::Region::ring},
        {{0, -104.9}, Palette::Region::none},
        {{125.1, 0}, Palette::Region::none},
        {{h - 0.01, h - 0.01}, Palette::Region::square},
        {{h, 0}, Palette::Region::none},
        {{0, 80}, Palette::Region::none},
        {{120, 120}, Palette::Region::none},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Palette::regionAt(c.d, box), c.region) << c.d.x() << "," << c.d.y();
    }
    // With y pointing down, the hue grows clockwise on the screen: straight below the centre is
    // 90, straight above is 270.
    EXPECT_DOUBLE_EQ(Palette::vectorToHue({0, 10}), 90);
    EXPECT_DOUBLE_EQ(Palette::vectorToHue({0, -10}), 270);
}

TEST(PaletteTest, DragsKeepToTheRegionChosenAtThePress)
{
    PaintedWindow window;
    ColorHolder holder(QColor(200, 40, 40, 128));
    // A child on the stack must be declared after its parent, so that it is destroyed first and
    // the window does not delete it as well.
    Palette palette(holder, &window);
    palette.setGeometry(0, 0, 250, 250);
    window.show();
    const double hue = palette.hue();

    // From the square out over the ring: saturation and value only.
    pressAt(palette, {0, 0});
    EXPECT_NEAR(palette.saturation(), 0.5, 0.01);
    QTest::mouseMove(&palette, QPoint(125 + 115, 125));
    // 115 is on the ring, but the press began in the square, so the position is clamped to the
    // square's right edge and the hue is left alone.
    EXPECT_DOUBLE_EQ(palette.saturation(), 1.0);
    EXPECT_DOUBLE_EQ(palette.hue(), hue);
    QTest::mouseRelease(&palette, Qt::LeftButton, {}, QPoint(125 + 115, 125));
    EXPECT_EQ(holder.value().alpha(), 128);

    // White, then the ring: saturation 0 and value 1 stay.
    pressAt(palette, {-68, -68});
    // The drag has to start inside the square, since (-90, -90) is about 127 from the centre and a
    // press there would hit nothing. Beyond the corner both axes clamp, to saturation 0 and value
    // 1.
    QTest::mouseMove(&palette, QPoint(125 - 90, 125 - 90));
    QTest::mouseRelease(&palette, Qt::LeftButton, {}, QPoint(125 - 90, 125 - 90));
    EXPECT_EQ(holder.value().rgb(), QColor(Qt::white).rgb());
    pressAt(palette, {0, 115});
    // White has no hue of its own, so the palette must keep the hue itself; it could not be read
    // back from the colour.
    EXPECT_NEAR(palette.hue(), 90, 0.5);
    // The exact centre has no angle, so the hue is only checked after the next move, to (-10, 0),
    // which points left.
    QTest::mouseMove(&palette, QPoint(125, 125));
    QTest::mouseMove(&palette, QPoint(125 - 10, 125));
    EXPECT_NEAR(palette.hue(), 180, 0.5) << "the hue follows the angle even inside the ring";
    QTest::mouseRelease(&palette, Qt::LeftButton, {}, QPoint(125 - 10, 125));
    EXPECT_DOUBLE_EQ(palette.saturation(), 0);
    EXPECT_DOUBLE_EQ(palette.value(), 1);
    EXPECT_EQ(holder.value().alpha(), 128);

    // A press in the gap changes nothing, nor does the drag after it.
    const QColor before = holder.value();
    pressAt(palette, {0, 80});
    // The centre is inside the square, yet a drag that began in the gap must not pick a colour
    // there.
    QTest::mouseMove(&palette, QPoint(125, 125));
    QTest::mouseRelease(&palette, Qt::LeftButton, {}, QPoint(125, 125));
    EXPECT_EQ(holder.value(), before);
}

TEST(GridPaletteTest, Shots)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        PaintedWindow window(mode);
        const Theme &theme = window.scope->theme();
        QPalette colours = window.palette();
        colours.setColor(QPalette::Window, theme.color(vantrel::colour::Role::surfaceContainerLow));
        window.setPalette(colours);
        window.setAutoFillBackground(true);
        auto *row = new QHBoxLayout(&window);
        ColorHolder holder(QColor(0x4A, 0x90, 0xE2));
        auto *palette = new Palette(holder);
        palette->setFixedSize(250, 250);
        row->addWidget(palette);
        auto *tiles = new QWidget;
        tiles->setFixedWidth(240);
        // Three columns of 76 and two gaps of 6 fill the 240.
        auto *grid = new Grid(tiles, 3, 6, 6);
        const vantrel::colour::Role roles[] = {vantrel::colour::Role::primaryContainer,
            vantrel::colour::Role::secondaryContainer, vantrel::colour::Role::tertiaryContainer,
            vantrel::colour::Role::surfaceContainerHighest, vantrel::colour::Role::primary};
        const int heights[] = {100, 50, 80, 30, 60};
        for (int i = 0; i < 5; ++i) {
            auto *tile = tileOfHeight(heights[i]);
            QPalette tileColours = tile->palette();
            tileColours.setColor(QPalette::Window, theme.color(roles[i]));
            tile->setPalette(tileColours);
            tile->setAutoFillBackground(true);
            // The fourth tile spans two columns, so the picture also shows a wide tile that has to
            // clear two columns of unequal height.
            grid->addItem(GridItem {tile, i == 3 ? 2 : 1, std::nullopt});
        }
        row->addWidget(tiles, 0, Qt::AlignTop);
        window.resize(520, 270);
        window.show();
        const QString name = mode == ThemeMode::light ? QStringLiteral("kit5-palette-grid-light")
                                                      : QStringLiteral("kit5-palette-grid-dark");
        EXPECT_FALSE(vantrel::test::saveWidgetShot(window, name).isEmpty());
    }
}

} // namespace
