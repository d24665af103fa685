// Merged cells in the grid: which areas it takes, and how clicks, keys and the editor treat them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "grid/string_grid.h"

namespace quernel {
namespace {

// 5 x 5 with one fixed row and column: a title over data columns 1 to 3, and a cell of column 4
// two rows high.
const std::vector<GridRect> kAreas{{1, 1, 3, 1}, {4, 2, 4, 3}};

StringGrid mergedGrid() {
    StringGrid g;
    g.setClientSize(400, 400);
    g.setMergedAreas(kAreas);
    return g;
}

struct AreasCase {
    const char* name;
    std::vector<GridRect> areas;
};

class RefusedAreas : public ::testing::TestWithParam<AreasCase> {};

TEST_P(RefusedAreas, LeaveTheAreasAsTheyWere) {
    StringGrid g = mergedGrid();
    EXPECT_THROW(g.setMergedAreas(GetParam().areas), std::invalid_argument);
    EXPECT_EQ(g.mergedAreas(), kAreas);
    EXPECT_TRUE(g.covered(2, 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedAreas,
                         ::testing::Values(AreasCase{"OneCell", {{2, 2, 2, 2}}},
                                           AreasCase{"OutsideTheGrid", {{3, 3, 5, 3}}},
                                           AreasCase{"Inverted", {{3, 3, 2, 3}}},
                                           AreasCase{"Overlapping", {{1, 1, 2, 2}, {2, 2, 3, 3}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MergedAreas, ACellKnowsItsAreaAndANewShapeDropsThem) {
    StringGrid g = mergedGrid();
    EXPECT_EQ(g.areaOf(3, 1), (GridRect{1, 1, 3, 1}));
    EXPECT_EQ(g.areaOf(2, 2), (GridRect{2, 2, 2, 2}));
    EXPECT_FALSE(g.covered(1, 1));
    EXPECT_TRUE(g.covered(3, 1));
    EXPECT_TRUE(g.covered(4, 3));
    EXPECT_FALSE(g.covered(4, 4));
    g.setRowCount(5);  // the same shape keeps them
    EXPECT_EQ(g.mergedAreas(), kAreas);
    g.setRowCount(6);
    EXPECT_TRUE(g.mergedAreas().empty());
    EXPECT_FALSE(g.covered(3, 1));
}

struct MoveCase {
    const char* name;
    int key;
    KeyModifiers mods;
    std::int32_t fromCol, fromRow;
    GridRect expected;  // anchor (Left, Top) and current (Right, Bottom), not normalised
};

class MergedNavigation : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MergedNavigation, KeysTakeAMergedCellAsOne) {
    const MoveCase& k = GetParam();
    StringGrid g = mergedGrid();
    g.setSelection(GridRect{k.fromCol, k.fromRow, k.fromCol, k.fromRow});
    EXPECT_TRUE(g.keyDown(k.key, k.mods));
    EXPECT_EQ((GridRect{g.anchorCol(), g.anchorRow(), g.col(), g.row()}), k.expected);
}

constexpr KeyModifiers kNone{};
constexpr KeyModifiers kShift{true, false, false};

INSTANTIATE_TEST_SUITE_P(
    Keys, MergedNavigation,
    ::testing::Values(
        // An arrow leaves a merged cell from its far side...
        MoveCase{"RightLeavesTheTitle", KeyRight, kNone, 1, 1, {4, 1, 4, 1}},
        MoveCase{"DownLeavesTheTallCell", KeyDown, kNone, 4, 2, {4, 4, 4, 4}},
        // ... and one that comes into it lands on its top-left cell.
        MoveCase{"LeftIntoTheTitle", KeyLeft, kNone, 4, 1, {1, 1, 1, 1}},
        MoveCase{"UpIntoTheTitle", KeyUp, kNone, 3, 2, {1, 1, 1, 1}},
        MoveCase{"RightIntoTheLowerHalf", KeyRight, kNone, 3, 3, {4, 2, 4, 2}},
        MoveCase{"UpIntoTheLowerHalf", KeyUp, kNone, 4, 4, {4, 2, 4, 2}},
        MoveCase{"ShiftExtendsFromTheFarSide", KeyDown, kShift, 4, 2, {4, 2, 4, 4}},
        // Tab meets each merged cell once, at its top-left cell.
        MoveCase{"TabOverTheTitle", KeyTab, kNone, 1, 1, {4, 1, 4, 1}},
        MoveCase{"TabOverTheLowerHalf", KeyTab, kNone, 3, 3, {1, 4, 1, 4}},
        MoveCase{"ShiftTabBackToTheTitle", KeyTab, kShift, 4, 1, {1, 1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MergedAreas, AClickAnywhereInAMergedCellIsAClickOnIt) {
    StringGrid g = mergedGrid();
    g.setSelection(GridRect{2, 3, 2, 3});
    g.leftPressOnCell(3, 1);
    EXPECT_EQ(g.col(), 1);
    EXPECT_EQ(g.row(), 1);
    EXPECT_FALSE(g.editorOpen());
    g.setCell(1, 1, u"部品表");
    g.leftPressOnCell(2, 1);  // again, elsewhere in it: the editor opens on its text
    ASSERT_TRUE(g.editorOpen());
    EXPECT_EQ(g.editorCol(), 1);
    EXPECT_EQ(g.editorRow(), 1);
    EXPECT_EQ(g.editorText(), u"部品表");
}

TEST(MergedAreas, TypingOnACoveredCellEditsTheMergedCell) {
    StringGrid g = mergedGrid();
    g.setSelection(GridRect{4, 3, 4, 3});  // a program move may end on a covered cell
    g.keyPress(u'8');
    ASSERT_TRUE(g.editorOpen());
    EXPECT_EQ(g.editorRow(), 2);
    g.closeEditor();
    EXPECT_EQ(g.cell(4, 2), u"8");
    EXPECT_TRUE(g.cell(4, 3).empty());
}

TEST(MergedAreas, ATallMergedCellGrowsItsLastRowByWhatItsRowsLack) {
    StringGrid g = mergedGrid();
    g.setCell(4, 2, u"a\nb\nc\nd");  // 4 lines of 10: 44 pixels, the two rows give 41
    g.setCell(2, 3, u"a\nb");        // its own row wants 24
    growRowsToLines(g, 10);
    EXPECT_EQ(g.rowHeight(2), 20);
    EXPECT_EQ(g.rowHeight(3), 24);
    g.setCell(4, 2, u"a\nb\nc\nd\ne\nf");  // 64 wanted, 45 there
    growRowsToLines(g, 10);
    EXPECT_EQ(g.rowHeight(3), 43);
}

TEST(MergedAreas, WhatWasLeftOutIsToldInOneLine) {
    EXPECT_TRUE(leftOutLine(LeftOutTexts{}).empty());
    LeftOutTexts leftOut;
    leftOut.add(3, 1);
    leftOut.add(4, 3);
    EXPECT_EQ(leftOutLine(leftOut),
              u"結合セルの左上以外に当たる文字 2 件は入れませんでした (最初は Row= 1, Col= 3).");
}

}  // namespace
}  // namespace quernel
