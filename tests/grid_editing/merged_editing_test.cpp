// The editing rules over merged cells: Enter walks over them as one cell, and what the clipboard
// or a workbook puts into a merged cell goes to its top-left cell alone, as in a spreadsheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/clipboard.h"
#include "grid/grid_session.h"
#include "grid/navigation.h"
#include "grid/snapshot.h"

namespace quernel {
namespace {

// 5 x 5 with one fixed row and column: a title over data columns 1 to 3, and a cell of column 4
// two rows high.
const std::vector<GridRect> kAreas{{1, 1, 3, 1}, {4, 2, 4, 3}};

struct EnterCase {
    const char* name;
    bool back;
    EnterOption option;
    std::int32_t fromCol, fromRow;
    std::int32_t toCol, toRow;
};

class MergedEnter : public ::testing::TestWithParam<EnterCase> {};

TEST_P(MergedEnter, MeetsEachMergedCellOnceAtItsTopLeft) {
    const EnterCase& c = GetParam();
    StringGrid g;
    g.setMergedAreas(kAreas);
    g.setSelection(GridRect{c.fromCol, c.fromRow, c.fromCol, c.fromRow});
    if (c.back) {
        moveBackward(g, c.option);
    } else {
        moveForward(g, c.option);
    }
    EXPECT_EQ(g.col(), c.toCol);
    EXPECT_EQ(g.row(), c.toRow);
}

constexpr EnterOption R = EnterOption::Right, D = EnterOption::Down;

INSTANTIATE_TEST_SUITE_P(
    Cases, MergedEnter,
    ::testing::Values(EnterCase{"RightOverTheTitle", false, R, 1, 1, 4, 1},
                      EnterCase{"RightOverTheLowerHalf", false, R, 3, 3, 1, 4},
                      EnterCase{"DownIntoTheTallCell", false, D, 4, 1, 4, 2},
                      EnterCase{"DownOverItsLowerHalf", false, D, 4, 2, 4, 4},
                      EnterCase{"DownWrapsPastTheTitle", false, D, 1, 4, 2, 2},
                      EnterCase{"BackRightToTheTitle", true, R, 4, 1, 1, 1},
                      EnterCase{"BackDownOverTheLowerHalf", true, D, 4, 4, 4, 2},
                      EnterCase{"BackDownWrapsPastTheTitle", true, D, 2, 2, 1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

StringGrid gridWithTexts() {
    StringGrid g;
    g.setMergedAreas(kAreas);
    g.setCell(1, 1, u"部品表");
    g.setCell(4, 2, u"12");
    g.setCell(1, 2, u"1");
    return g;
}

TEST(MergedClipboard, ABlockCopiedPastesBackAsItWas) {
    StringGrid g = gridWithTexts();
    const Text copied = clipboardText(g, GridRect{1, 1, 4, 3});
    EXPECT_EQ(copied, u"部品表\t\t\t\r\n1\t\t\t12\r\n\t\t\t\r\n");
    StringGrid other = gridWithTexts();
    other.setCell(1, 1, Text());
    other.setCell(4, 2, Text());
    EXPECT_EQ(pasteText(other, GridRect{1, 1, 1, 1}, copied).count, 0);
    EXPECT_EQ(other.cell(1, 1), u"部品表");
    EXPECT_EQ(other.cell(4, 2), u"12");
}

TEST(MergedClipboard, WhatFallsOnACoveredCellIsLeftOutAndCounted) {
    StringGrid g = gridWithTexts();
    const LeftOutTexts leftOut = pasteText(g, GridRect{2, 1, 2, 1}, u"a\tb\tc\r\nd\te\tf\r\n");
    EXPECT_EQ(leftOut.count, 2);  // a and b, on the title's covered cells
    EXPECT_EQ(leftOut.col, 2);
    EXPECT_EQ(leftOut.row, 1);
    EXPECT_EQ(g.cell(1, 1), u"部品表");
    EXPECT_TRUE(g.cell(2, 1).empty());
    EXPECT_EQ(g.cell(4, 1), u"c");
    EXPECT_EQ(g.cell(2, 2), u"d");
    EXPECT_EQ(g.cell(3, 2), u"e");
    EXPECT_EQ(g.cell(4, 2), u"f");
}

TEST(MergedSession, AWorkbookGivesAMergedCellItsTopLeftText) {
    GridSession s;
    s.grid().setMergedAreas(kAreas);
    std::vector<std::vector<Text>> rows(5, std::vector<Text>(5));
    rows[1][1] = u"表題";
    rows[1][2] = u"右に書いた";  // a spreadsheet user's text beside the merged one
    rows[3][4] = u"下に書いた";
    LeftOutTexts leftOut;
    EXPECT_EQ(s.replaceDataCells(rows, &leftOut), 1);
    EXPECT_EQ(s.grid().cell(1, 1), u"表題");
    EXPECT_TRUE(s.grid().cell(2, 1).empty());
    EXPECT_EQ(leftOut.count, 2);
    EXPECT_EQ(leftOut.col, 2);
    EXPECT_EQ(leftOut.row, 1);
    // The whole-grid undo goes back to a grid of the same merged cells.
    EXPECT_EQ(s.snapshotGrid().mergedAreas(), kAreas);
    s.undoWholeGrid();
    EXPECT_TRUE(s.grid().cell(1, 1).empty());
    EXPECT_EQ(s.grid().mergedAreas(), kAreas);
}

TEST(MergedSnapshot, TheCopyHasTheSameMergedCells) {
    const StringGrid g = gridWithTexts();
    StringGrid copy;
    copy.setColCount(7);
    copyGrid(g, copy);
    EXPECT_EQ(copy.mergedAreas(), kAreas);
    copyGrid(StringGrid(), copy);
    EXPECT_TRUE(copy.mergedAreas().empty());
}

}  // namespace
}  // namespace quernel
