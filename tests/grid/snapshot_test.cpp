/*
 * Checks that copyGrid() gives the target the source's counts, texts and objects while the target
 * keeps its own sizes, fixed counts and, where it still fits, its selection. numbered() builds
 * grids whose cells name their own position, so a misplaced cell shows as a wrong text, and
 * expectSameCells() compares two grids cell by cell. The copy is also watched from outside: it
 * repaints once, raises no notification, leaves a grid copied onto itself as it was, and can be
 * undone by copying a snapshot back.
 */
#include "grid/snapshot.h"

#include <gtest/gtest.h>

namespace quernel {
namespace {

// A source grid whose every cell, header cells included, says where it is.
StringGrid numbered(std::int32_t cols, std::int32_t rows) {
    StringGrid g;
    g.setColCount(cols);
    g.setRowCount(rows);
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < cols; ++c) {
            g.setCell(c, r, decText(c) + T(":") + decText(r));
            // The high bit lies above 32 bits, so an object narrowed on the way would no longer
            // match. The low part tells cells apart: column 2, row 2 adds 2002.
            g.setObject(c, r, (std::int64_t{1} << 40) + c * 1000 + r);
        }
    }
    return g;
}

// A failed ASSERT returns from this helper alone, which keeps the loops from reading cells that
// one grid lacks.
void expectSameCells(const StringGrid& a, const StringGrid& b) {
    ASSERT_EQ(a.colCount(), b.colCount());
    ASSERT_EQ(a.rowCount(), b.rowCount());
    for (std::int32_t r = 0; r < a.rowCount(); ++r) {
        for (std::int32_t c = 0; c < a.colCount(); ++c) {
            EXPECT_EQ(a.cell(c, r), b.cell(c, r)) << c << "," << r;
            EXPECT_EQ(a.object(c, r), b.object(c, r)) << c << "," << r;
        }
    }
}

struct ShapeCase {
    std::int32_t sourceCols, sourceRows, targetCols, targetRows;
};

class CopyGridShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CopyGridShapes, TargetTakesCountsTextsAndObjects) {
    const ShapeCase& k = GetParam();
    StringGrid source = numbered(k.sourceCols, k.sourceRows);
    StringGrid target = numbered(k.targetCols, k.targetRows);
    // Both grids come from numbered() and would agree wherever they overlap, so the target is
    // overwritten first. A cell the copy skipped then still says "stale".
    for (std::int32_t r = 0; r < k.targetRows; ++r) {
        for (std::int32_t c = 0; c < k.targetCols; ++c) {
            target.setCell(c, r, T("stale"));
            target.setObject(c, r, -1);
        }
    }
    copyGrid(source, target);
    expectSameCells(source, target);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CopyGridShapes,
                         ::testing::Values(ShapeCase{5, 5, 5, 5},    // same shape
                                           ShapeCase{3, 4, 9, 12},   // target shrinks
                                           ShapeCase{12, 9, 2, 2},   // target grows
                                           ShapeCase{8, 2, 3, 7}));  // both ways

TEST(CopyGrid, LeavesFixedCountsSizesSelectionAndCurrentCellAlone) {
    StringGrid source = numbered(6, 6);
    source.setFixedCols(2);
    source.setColWidth(3, 99);
    source.setRowHeight(2, 55);
    source.setSelection(GridRect{2, 2, 4, 4});

    StringGrid target = numbered(7, 7);
    target.setFixedRows(2);
    target.setColWidth(3, 11);
    target.setRowHeight(2, 12);
    target.setSelection(GridRect{1, 2, 3, 5});
    copyGrid(source, target);

    // Fixed columns stay 1 against the source's 2, and the width stays 11 against 99. The shape
    // does shrink from 7 to 6, but the current cell (3, 5) still fits and need not move.
    EXPECT_EQ(target.fixedCols(), 1);
    EXPECT_EQ(target.fixedRows(), 2);
    EXPECT_EQ(target.colWidth(3), 11);
    EXPECT_EQ(target.rowHeight(2), 12);
    EXPECT_EQ(target.anchorCol(), 1);
    EXPECT_EQ(target.anchorRow(), 2);
    EXPECT_EQ(target.col(), 3);
    EXPECT_EQ(target.row(), 5);
}

TEST(CopyGrid, ShrinkingTargetPullsItsCurrentCellIn) {
    StringGrid source = numbered(3, 3);
    StringGrid target = numbered(8, 8);
    target.setSelection(GridRect{6, 6, 7, 7});
    copyGrid(source, target);
    // Anchor (6, 6) and current cell (7, 7) are both limited to the last index of a 3 x 3 grid,
    // which is 2.
    EXPECT_EQ(target.selection(), (GridRect{2, 2, 2, 2}));
    // Cells beyond the old counts are gone, not hidden.
    target.setColCount(8);
    EXPECT_TRUE(target.cell(6, 1).empty());
    EXPECT_EQ(target.object(6, 1), 0);
}

TEST(CopyGrid, RepaintsTheTargetOnceAndRaisesNoNotification) {
    StringGrid source = numbered(10, 20);
    StringGrid target;
    int repaints = 0;
    int notifications = 0;
    target.onRepaint = [&] { ++repaints; };
    target.onClick = [&] { ++notifications; };
    target.onSelectCell = [&](std::int32_t, std::int32_t) { ++notifications; };
    target.onSetEditText = [&](std::int32_t, std::int32_t, const Text&) { ++notifications; };
    copyGrid(source, target);
    // Going from 5 x 5 to 10 x 20 changes both counts and writes 200 cells, yet the repaints are
    // held together as one.
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(target.updating());
}

TEST(CopyGrid, OntoItselfChangesNothing) {
    StringGrid g = numbered(4, 4);
    const StringGrid before = g;
    copyGrid(g, g);
    expectSameCells(before, g);
}

TEST(CopyGrid, RoundTripRestoresTextsAndObjects) {
    StringGrid main = numbered(5, 5);
    StringGrid snapshot;
    copyGrid(main, snapshot);
    main.setCell(2, 2, T("pasted"));
    main.setObject(2, 2, 0);
    main.setRowCount(2);
    copyGrid(snapshot, main);
    EXPECT_EQ(main.cell(2, 2), T("2:2"));
    EXPECT_EQ(main.object(2, 2), (std::int64_t{1} << 40) + 2002);
    expectSameCells(snapshot, main);
}

}  // namespace
}  // namespace quernel
