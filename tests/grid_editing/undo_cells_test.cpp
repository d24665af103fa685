#include "grid/undo_cells.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quernel {
namespace {

using Cell = std::pair<std::int32_t, std::int32_t>;

TEST(TUndoCells, AddRecordsTheCellAndItsText) {
    StringGrid g;
    g.setCell(2, 3, u"old");
    TUndoCells history;
    EXPECT_EQ(history.Count(), 0);
    EXPECT_EQ(history.UndoLevels(), 0);
    const TUndoCell* e = history.Add(&g, 2, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Grid(), &g);
    EXPECT_EQ(e->Text(), u"old");
    EXPECT_EQ(e->X(), 2);
    EXPECT_EQ(e->Y(), 3);
    EXPECT_EQ(e->UndoLevel(), 0);
    EXPECT_EQ(history.Add(&g, 1, 1)->UndoLevel(), 1);
    EXPECT_EQ(history.Add(&g, 2, 3)->UndoLevel(), 2);
    EXPECT_EQ(history.Count(), 3);
}

TEST(TUndoCells, AddOutsideTheGridRecordsNothing) {
    StringGrid g;
    TUndoCells history;
    EXPECT_THROW(history.Add(&g, 5, 1), GridIndexError);
    EXPECT_EQ(history.Count(), 0);
}

TEST(TUndoCells, UndoWithoutEntriesDoesNothing) {
    StringGrid g;
    int selects = 0;
    g.onSelectCell = [&](std::int32_t, std::int32_t) { ++selects; };
    TUndoCells history;
    StringGrid other;
    history.Add(&other, 2, 2);
    history.Undo(&g);
    EXPECT_EQ(history.Count(), 1);
    EXPECT_EQ(selects, 0);
}

TEST(TUndoCells, UndoGoesBackNewestFirstAcrossCells) {
    StringGrid g;
    g.setCell(1, 2, u"a0");
    g.setCell(3, 1, u"b0");
    g.setObject(1, 2, 77);
    TUndoCells history;
    history.Add(&g, 1, 2);
    g.setCell(1, 2, u"a1");
    history.Add(&g, 3, 1);
    g.setCell(3, 1, u"b1");
    g.setSelection({1, 1, 4, 4});

    std::vector<Cell> selects;
    g.onSelectCell = [&](std::int32_t c, std::int32_t r) { selects.emplace_back(c, r); };
    history.Undo(&g);
    EXPECT_EQ(g.cell(3, 1), u"b0");
    EXPECT_EQ(g.cell(1, 2), u"a1");
    EXPECT_EQ(g.selection(), (GridRect{3, 1, 3, 1}));
    // Col first, then Row: from (4, 4) through (3, 4) to (3, 1).
    EXPECT_EQ(selects, (std::vector<Cell>{{3, 4}, {3, 1}}));

    history.Undo(&g);
    EXPECT_EQ(g.cell(1, 2), u"a0");
    EXPECT_EQ(g.object(1, 2), 77);
    EXPECT_EQ(g.col(), 1);
    EXPECT_EQ(g.row(), 2);
    EXPECT_EQ(history.Count(), 0);
}

TEST(TUndoCells, UnchangedOpeningWritesTheSameTextBack) {
    StringGrid g;
    g.setCell(2, 2, u"same");
    TUndoCells history;
    history.Add(&g, 2, 2);
    history.Undo(&g);
    EXPECT_EQ(g.cell(2, 2), u"same");
    EXPECT_EQ(g.col(), 2);
    EXPECT_EQ(g.row(), 2);
}

TEST(TUndoCells, NextAddAfterUndoReusesTheLevel) {
    StringGrid g;
    TUndoCells history;
    history.Add(&g, 1, 1);
    history.Add(&g, 2, 1);
    history.Add(&g, 3, 1);
    history.Undo(&g);
    EXPECT_EQ(history.Add(&g, 4, 1)->UndoLevel(), 2);
}

struct LimitCase {
    const char* name;
    std::int32_t limit;
    int adds;
    std::vector<std::int32_t> survivorColumns;  // the X of the entries left, in list order
    std::vector<std::int32_t> survivorLevels;
};

class UndoLevelsTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(UndoLevelsTest, KeepsAtMostLimitEntriesRenumbered) {
    const LimitCase& c = GetParam();
    StringGrid g;
    g.setColCount(c.adds + 1);
    TUndoCells history;
    history.SetUndoLevels(c.limit);
    std::vector<const TUndoCell*> added;
    for (int i = 0; i < c.adds; ++i)
        added.push_back(history.Add(&g, i, 1));

    ASSERT_EQ(history.Count(), static_cast<std::int32_t>(c.survivorColumns.size()));
    // The survivors are the newest entries; check them through the pointers Add gave.
    const std::size_t first = added.size() - c.survivorColumns.size();
    for (std::size_t k = 0; k < c.survivorColumns.size(); ++k) {
        EXPECT_EQ(added[first + k]->X(), c.survivorColumns[k]);
        EXPECT_EQ(added[first + k]->UndoLevel(), c.survivorLevels[k]);
    }
    // Undo walks them newest first and then stops.
    for (std::size_t k = c.survivorColumns.size(); k-- > 0;) {
        history.Undo(&g);
        EXPECT_EQ(g.col(), c.survivorColumns[k]);
    }
    EXPECT_EQ(history.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoLevelsTest,
    ::testing::Values(LimitCase{"ThreeUnderLimit", 3, 3, {0, 1, 2}, {0, 1, 2}},
                      // The fourth Add frees the oldest and renumbers the other two to 0, 1.
                      LimitCase{"ThreeFourthPushesOut", 3, 4, {1, 2, 3}, {0, 1, 2}},
                      LimitCase{"ThreeSixAdds", 3, 6, {3, 4, 5}, {0, 1, 2}},
                      // Each Add after the first replaces the only entry, which keeps level 0.
                      LimitCase{"OneReplaces", 1, 4, {3}, {0}},
                      LimitCase{"NoLimit", 0, 5, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TUndoCells, LimitAndLevelsAreKeptPerGrid) {
    StringGrid a, b;
    TUndoCells history;
    history.SetUndoLevels(2);
    const TUndoCell* a0 = history.Add(&a, 1, 1);
    const TUndoCell* b0 = history.Add(&b, 1, 1);
    const TUndoCell* a1 = history.Add(&a, 2, 1);
    const TUndoCell* b1 = history.Add(&b, 2, 1);
    EXPECT_EQ(a0->UndoLevel(), 0);
    EXPECT_EQ(b0->UndoLevel(), 0);
    EXPECT_EQ(a1->UndoLevel(), 1);
    EXPECT_EQ(b1->UndoLevel(), 1);
    // A third entry of grid a pushes out a0 only; b's entries keep their levels.
    const TUndoCell* a2 = history.Add(&a, 3, 1);
    EXPECT_EQ(history.Count(), 4);
    EXPECT_EQ(a1->UndoLevel(), 0);
    EXPECT_EQ(a2->UndoLevel(), 1);
    EXPECT_EQ(b0->UndoLevel(), 0);
    EXPECT_EQ(b1->UndoLevel(), 1);
}

TEST(TUndoCells, LatestAmongEqualLevelsIsTheFirstInListOrder) {
    StringGrid g;
    g.setCell(1, 1, u"first");
    g.setCell(2, 1, u"second");
    g.setCell(3, 1, u"third");
    TUndoCells history;
    TUndoCell* e1 = history.Add(&g, 1, 1);
    TUndoCell* e2 = history.Add(&g, 2, 1);
    TUndoCell* e3 = history.Add(&g, 3, 1);
    e1->SetUndoLevel(5);
    e2->SetUndoLevel(5);
    e3->SetUndoLevel(5);
    for (std::int32_t c = 1; c <= 3; ++c)
        g.setCell(c, 1, u"x");

    history.Undo(&g);
    EXPECT_EQ(g.cell(1, 1), u"first");
    EXPECT_EQ(g.cell(2, 1), u"x");
    history.Undo(&g);
    EXPECT_EQ(g.cell(2, 1), u"second");
    EXPECT_EQ(g.cell(3, 1), u"x");
}

TEST(TUndoCells, EntryOutsideASmallerGridLeavesAndWritesNothing) {
    StringGrid g;  // 5 x 5
    g.setCell(4, 4, u"far");
    g.setCell(1, 1, u"near");
    TUndoCells history;
    history.Add(&g, 1, 1);
    history.Add(&g, 4, 4);
    g.setCell(1, 1, u"edited");
    // A later acquisition made the table smaller.
    g.setColCount(3);
    g.setRowCount(3);
    g.setSelection({2, 2, 2, 2});
    int selects = 0;
    g.onSelectCell = [&](std::int32_t, std::int32_t) { ++selects; };

    EXPECT_NO_THROW(history.Undo(&g));
    EXPECT_EQ(history.Count(), 1);
    EXPECT_EQ(g.colCount(), 3);
    EXPECT_EQ(g.rowCount(), 3);
    EXPECT_EQ(selects, 0);
    EXPECT_EQ(g.selection(), (GridRect{2, 2, 2, 2}));

    // The next entry lies inside and is put back as usual.
    history.Undo(&g);
    EXPECT_EQ(g.cell(1, 1), u"near");
    EXPECT_EQ(history.Count(), 0);
}

// The editor loads the restored text when it is open on that cell, and the load records a new
// entry while Undo is running.
TEST(TUndoCells, UndoUnderAnOpenEditorRecordsTheReload) {
    for (const std::int32_t limit : {0, 1}) {
        SCOPED_TRACE(limit);
        StringGrid g;
        TUndoCells history;
        history.SetUndoLevels(limit);
        g.onGetEditText = [&](std::int32_t c, std::int32_t r) { history.Add(&g, c, r); };
        g.setCell(1, 1, u"before");
        g.openEditor();  // records "before"
        g.editorChanged(u"typed");
        ASSERT_EQ(history.Count(), 1);

        history.Undo(&g);
        EXPECT_EQ(g.cell(1, 1), u"before");
        EXPECT_EQ(g.editorText(), u"before");
        ASSERT_EQ(history.Count(), 1);
        // Further UNDOs repeat this without going further back.
        history.Undo(&g);
        EXPECT_EQ(g.cell(1, 1), u"before");
        EXPECT_EQ(history.Count(), 1);
    }
}

TEST(TUndoCells, ClearEmptiesTheHistory) {
    StringGrid g;
    TUndoCells history;
    history.Add(&g, 1, 1);
    history.Add(&g, 2, 2);
    history.Clear();
    EXPECT_EQ(history.Count(), 0);
    history.Undo(&g);
    EXPECT_EQ(g.col(), 1);
    EXPECT_EQ(g.row(), 1);
}

}  // namespace
}  // namespace quernel
