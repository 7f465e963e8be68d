// The numbers the dashboard lays itself out by: the column's spacing by page
// height, the status chip by window width, the options grid and the node
// sheet's columns.
#include "ui/dashboard/DashboardLayout.h"

#include <gtest/gtest.h>

namespace vantrel::ui::dashboard {
namespace {

TEST(DashboardLayout, ColumnSpacingFollowsThePageHeightAtItsEdges)
{
    struct Row {
        double height;
        BodyLayout layout;
    };
    const Row rows[] = {
        {639, {20, 16, 8, true}},
        {640, {32, 24, 16, true}},
        {719, {32, 24, 16, true}},
        {720, {48, 88, 16, false}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(bodyLayoutFor(row.height), row.layout) << row.height;
    }
}

TEST(DashboardLayout, ChipShowsTextFrom380AndTheVersionFrom520)
{
    EXPECT_EQ(chipPartsFor(379), (ChipParts {false, false}));
    EXPECT_EQ(chipPartsFor(380), (ChipParts {true, false}));
    EXPECT_EQ(chipPartsFor(519), (ChipParts {true, false}));
    EXPECT_EQ(chipPartsFor(520), (ChipParts {true, true}));
}

TEST(DashboardLayout, OptionsGridTakesOneColumnWhenNarrowOrTextIsLarge)
{
    EXPECT_EQ(drawerGridFor(359, 1.0), (DrawerGrid {1, 140}));
    EXPECT_EQ(drawerGridFor(360, 1.0), (DrawerGrid {2, 156}));
    EXPECT_EQ(drawerGridFor(400, 1.29), (DrawerGrid {2, 156}));
    EXPECT_EQ(drawerGridFor(400, 1.3).columns, 1);
    EXPECT_DOUBLE_EQ(drawerGridFor(400, 1.5).cardHeight, 161);
    EXPECT_DOUBLE_EQ(drawerWidthFor(300), 276);
    EXPECT_DOUBLE_EQ(drawerWidthFor(1000), 400);
}

TEST(DashboardLayout, NodeSheetColumnsFollowTheWidthAndTheLayout)
{
    using model::ProxiesLayout;
    EXPECT_EQ(nodeSheetColumns(500, ProxiesLayout::standard), 2);
    EXPECT_EQ(nodeSheetColumns(500, ProxiesLayout::tight), 3);
    EXPECT_EQ(nodeSheetColumns(500, ProxiesLayout::loose), 1);
    EXPECT_EQ(nodeSheetColumns(600, ProxiesLayout::standard), 3);
    EXPECT_EQ(nodeSheetColumns(600, ProxiesLayout::tight), 4);
    EXPECT_EQ(nodeSheetColumns(600, ProxiesLayout::loose), 2);
    // Never fewer than two in the standard layout, however narrow.
    EXPECT_EQ(nodeSheetColumns(100, ProxiesLayout::standard), 2);
}

} // namespace
} // namespace vantrel::ui::dashboard
