/*
 * Checks how a grid reports its changes and how those reports let rows be fitted without a pass
 * over the whole grid. Handlers on the grid turn edits into notes, first recorded as strings,
 * later fed to a log that gives up single notes for an "everything" flag when there are too many.
 * The row fitting then reads the log, and is compared with the full pass. The log has to be
 * cleared after each fitting, or the next one would start from old notes.
 */
#include "grid/grid_changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "grid/snapshot.h"

namespace quernel {
namespace {

using Notes = std::vector<std::string>;

// The change notifications a grid raises, as "cell C,R" and "row R".
struct ChangeRecorder {
    Notes notes;
    // The handlers hold `this`, so the recorder must stay in place and alive for as long as the
    // grid may raise a change.
    explicit ChangeRecorder(StringGrid& g) {
        g.onCellChanged = [this](std::int32_t c, std::int32_t r) {
            notes.push_back("cell " + std::to_string(c) + "," + std::to_string(r));
        };
        g.onRowHeightChanged = [this](std::int32_t r) {
            notes.push_back("row " + std::to_string(r));
        };
    }
    Notes take() { return std::exchange(notes, {}); }
};

// A 5 x 5 grid whose cell (2, 2) says "b" and carries object 7, with the editor open on (1, 1).
StringGrid startingGrid() {
    StringGrid g;
    g.setCell(2, 2, T("b"));
    g.setObject(2, 2, 7);
    g.openEditor();
    return g;
}

struct NoteCase {
    const char* name;
    std::function<void(StringGrid&)> change;
    Notes expected;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const NoteCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangeNotes : public ::testing::TestWithParam<NoteCase> {};

TEST_P(ChangeNotes, NameWhatChanged) {
    // The recorder is attached after the starting grid is filled, so the setup leaves no notes
    // among those expected.
    StringGrid g = startingGrid();
    ChangeRecorder rec(g);
    GetParam().change(g);
    EXPECT_EQ(rec.take(), GetParam().expected);
}

// Differs from the starting grid in just two places, the text of (3, 4) and the object of (2, 2),
// which are the two notes a copy is expected to raise.
StringGrid sameShapeOtherCells() {
    StringGrid s = startingGrid();
    s.closeEditor();
    s.setCell(3, 4, T("new"));
    s.setObject(2, 2, 8);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeNotes,
    ::testing::Values(
        NoteCase{"NewText", [](StringGrid& g) { g.setCell(3, 1, T("x")); }, {"cell 3,1"}},
        NoteCase{"SameText", [](StringGrid& g) { g.setCell(2, 2, T("b")); }, {}},
        NoteCase{"EmptyCellEmptied", [](StringGrid& g) { g.setCell(4, 4, Text()); }, {}},
        NoteCase{"NewObject", [](StringGrid& g) { g.setObject(2, 2, 9); }, {"cell 2,2"}},
        NoteCase{"SameObject", [](StringGrid& g) { g.setObject(2, 2, 7); }, {}},
        NoteCase{"TypedInTheEditor",
                 [](StringGrid& g) {
                     // Each report from the editor changes the text of the open cell (1, 1), so
                     // two of them give two notes.
                     g.editorChanged(T("a"));
                     g.editorChanged(T("ab"));
                 },
                 {"cell 1,1", "cell 1,1"}},
        NoteCase{"EditorClosedUnchanged", [](StringGrid& g) { g.closeEditor(); }, {}},
        NoteCase{"TypingOverAClosedCell",
                 [](StringGrid& g) {
                     // With the editor closed and the selection on (2, 2), the typed character has
                     // to land in that cell.
                     g.closeEditor();
                     g.setCol(2);
                     g.setRow(2);
                     g.keyPress(u'z');
                 },
                 {"cell 2,2"}},
        NoteCase{"EveryCellEmptied", [](StringGrid& g) { g.clearAllCells(); }, {"cell -1,-1"}},
        NoteCase{"MoreRows", [](StringGrid& g) { g.setRowCount(7); }, {"cell -1,-1", "row -1"}},
        NoteCase{"FewerColumns", [](StringGrid& g) { g.setColCount(3); }, {"cell -1,-1"}},
        NoteCase{"SameShape", [](StringGrid& g) { g.setColCount(5); }, {}},
        NoteCase{"RowHeight", [](StringGrid& g) { g.setRowHeight(3, 40); }, {"row 3"}},
        NoteCase{"SameRowHeight", [](StringGrid& g) { g.setRowHeight(3, 20); }, {}},
        NoteCase{"DefaultRowHeight", [](StringGrid& g) { g.setDefaultRowHeight(30); }, {"row -1"}},
        NoteCase{"ColumnWidthAndFixedCounts",
                 [](StringGrid& g) {
                     g.setColWidth(2, 90);
                     g.setFixedRows(2);
                 },
                 {}},
        // A copy onto a grid of the same shape names the cells it changes, no more.
        NoteCase{"CopiedOntoTheSameShape",
                 [](StringGrid& g) { copyGrid(sameShapeOtherCells(), g); },
                 {"cell 2,2", "cell 3,4"}},
        NoteCase{"CopiedOntoAnotherShape",
                 [](StringGrid& g) {
                     // The sixth column changes the shape, which gives the note for all cells.
                     // Cell (2, 2) is then named twice, as it holds both a text and an object that
                     // the empty grid lacks.
                     StringGrid bigger;
                     bigger.setColCount(6);
                     copyGrid(bigger, g);
                 },
                 {"cell -1,-1", "cell 2,2", "cell 2,2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Everything the window's handlers and the view hear, with the repaint count.
Notes heardByTheWindow(bool changeListener) {
    StringGrid g;
    Notes heard;
    const auto at = [](std::int32_t c, std::int32_t r) {
        return std::to_string(c) + "," + std::to_string(r);
    };
    g.onSelectCell = [&](std::int32_t c, std::int32_t r) { heard.push_back("select " + at(c, r)); };
    g.onClick = [&] { heard.push_back("click"); };
    g.onSetEditText = [&](std::int32_t c, std::int32_t r, const Text& t) {
        heard.push_back("edit " + at(c, r) + " " + toUtf8(t));
    };
    g.onGetEditText = [&](std::int32_t c, std::int32_t r) { heard.push_back("load " + at(c, r)); };
    g.onRepaint = [&] { heard.push_back("repaint"); };
    // Counted apart from `heard`, so that the two runs can be compared as they are.
    int changes = 0;
    if (changeListener) {
        g.onCellChanged = [&](std::int32_t, std::int32_t) { ++changes; };
        g.onRowHeightChanged = [&](std::int32_t) { ++changes; };
    }
    g.setRowCount(8);
    // Several calls come twice with the same values, so that the paths where nothing changes are
    // compared too.
    g.setCell(2, 3, T("a"));
    g.setCell(2, 3, T("a"));
    g.setObject(2, 3, 5);
    g.setObject(2, 3, 5);
    g.keyPress(u'q');
    g.editorChanged(T("qr"));
    g.keyDown(KeyDown, {});
    g.leftPressOnCell(1, 2);
    g.leftPressOnCell(1, 2);
    g.editorChanged(T("s"));
    g.editorUndo();
    g.setCell(1, 2, T("t"));
    g.keyPress(u'\r');
    g.setRowHeight(4, 20);
    g.setRowHeight(4, 33);
    g.setDefaultRowHeight(21);
    {
        // The hold covers both changes and ends with the block, before the copy below.
        const StringGrid::UpdateHold hold(g);
        g.clearAllCells();
        g.setColCount(3);
    }
    copyGrid(StringGrid(), g);
    heard.push_back("repaints " + std::to_string(g.repaintCount()));
    // Without this the comparison would also pass if the change handlers were never called.
    if (changeListener) {
        EXPECT_GT(changes, 0);
    }
    return heard;
}

TEST(ChangeNotes, LeaveWhatTheWindowHearsAsItWas) {
    EXPECT_EQ(heardByTheWindow(true), heardByTheWindow(false));
}

// ---- the log --------------------------------------------------------------------------------

StringGrid gridOf(std::int32_t cols, std::int32_t rows) {
    StringGrid g;
    g.setColCount(cols);
    g.setRowCount(rows);
    return g;
}

// The log is called directly here, with no handlers on the grid. A cell noted twice is kept twice.
TEST(GridChangeLog, KeepsNotesInTheirOrderUntilCleared) {
    StringGrid g = gridOf(4, 4);
    GridChangeLog log(g);
    EXPECT_TRUE(log.empty());
    log.cellChanged(2, 3);
    log.cellChanged(1, 1);
    log.cellChanged(2, 3);
    log.rowHeightChanged(2);
    EXPECT_EQ(log.cells(), (std::vector<GridCell>{{2, 3}, {1, 1}, {2, 3}}));
    EXPECT_EQ(log.rowHeights(), std::vector<std::int32_t>{2});
    EXPECT_FALSE(log.allCells());
    EXPECT_FALSE(log.allRowHeights());
    log.clear();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(log.cells().empty());
}

TEST(GridChangeLog, EverythingOnceAChangeTouchedAll) {
    StringGrid g = gridOf(4, 4);
    GridChangeLog log(g);
    log.cellChanged(1, 1);
    log.cellChanged(-1, -1);
    // Once all cells are flagged, a single cell adds nothing and the list stays empty. Row heights
    // have a flag of their own, still unset at this point.
    log.cellChanged(2, 2);
    EXPECT_TRUE(log.allCells());
    EXPECT_TRUE(log.cells().empty());
    EXPECT_FALSE(log.allRowHeights());
    log.rowHeightChanged(-1);
    EXPECT_TRUE(log.allRowHeights());
    log.clear();
    EXPECT_TRUE(log.empty());
    log.cellChanged(3, 3);
    EXPECT_EQ(log.cells().size(), 1u);
}

// An eighth of the grid is as many notes as it keeps; a small grid still keeps 64.
TEST(GridChangeLog, EverythingOnceTheNotesWouldCostAPassOverTheGrid) {
    struct Case {
        std::int32_t cols, rows;
        std::size_t cellNotes, rowNotes;
    };
    // 100 x 1000 cells give 100,000 / 8 = 12,500 cell notes, and 1000 rows give 125 row notes. For
    // 10 x 10 an eighth would be 12 cells and 1 row, so the minimum of 64 applies to both.
    for (const Case& c : {Case{10, 10, 64, 64}, Case{100, 1000, 12500, 125}}) {
        StringGrid g = gridOf(c.cols, c.rows);
        GridChangeLog log(g);
        for (std::size_t i = 0; i < c.cellNotes; ++i)
            log.cellChanged(1, 1);
        for (std::size_t i = 0; i < c.rowNotes; ++i)
            log.rowHeightChanged(1);
        EXPECT_EQ(log.cells().size(), c.cellNotes);
        EXPECT_EQ(log.rowHeights().size(), c.rowNotes);
        // One note past the limit drops the list and sets the flag. Repeats of the same cell count
        // towards the limit.
        log.cellChanged(1, 1);
        log.rowHeightChanged(1);
        EXPECT_TRUE(log.allCells());
        EXPECT_TRUE(log.allRowHeights());
        EXPECT_TRUE(log.cells().empty());
        EXPECT_TRUE(log.rowHeights().empty());
    }
}

// ---- rows fitted to what changed --------------------------------------------------------------

constexpr std::int32_t kLine = 16;

std::vector<std::int32_t> heights(const StringGrid& g) {
    std::vector<std::int32_t> h;
    for (std::int32_t r = 0; r < g.rowCount(); ++r)
        h.push_back(g.rowHeight(r));
    return h;
}

TEST(GrowChangedRows, GrowsOnlyTheRowsOfChangedCells) {
    StringGrid g = gridOf(4, 6);
    // Lines that the log never heard of: a full pass would grow row 4, the changed rows do not.
    g.setCell(1, 4, T("a\nb"));
    GridChangeLog log(g);
    g.onCellChanged = [&](std::int32_t c, std::int32_t r) { log.cellChanged(c, r); };
    g.onRowHeightChanged = [&](std::int32_t r) { log.rowHeightChanged(r); };
    g.setCell(2, 2, T("1\n2\n3"));
    g.setCell(3, 2, T("1\n2"));
    g.setCell(3, 1, T("one line"));
    // Taken after the edits, so that only repaints from the fitting are counted.
    const std::uint64_t repaints = g.repaintCount();
    growChangedRowsToLines(g, log, kLine);
    // Row 2 follows its tallest cell: 3 lines x 16 + 4 = 52. One line needs 16 + 4 = 20, the
    // height row 1 already has.
    EXPECT_EQ(heights(g), (std::vector<std::int32_t>{20, 20, 3 * kLine + 4, 20, 20, 20}));
    EXPECT_EQ(g.repaintCount(), repaints + 1);
    log.clear();
    growChangedRowsToLines(g, log, kLine);  // nothing changed: nothing to look at, no repaint
    EXPECT_EQ(g.repaintCount(), repaints + 1);
}

// Random edits, pastes of lines, rows made smaller, shape changes and copies: after each, the rows
// fitted to what changed are the rows the full pass fits.
TEST(GrowChangedRows, AgreeWithTheFullPassOverRandomChanges) {
    // The fixed seed makes a failing step come up again on the next run.
    std::mt19937 random(20240521);
    const auto pick = [&](std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(random);
    };
    const Text texts[] = {T(""), T("x"), T("a\nb"), T("a\nb\nc"), T("\n\n\n\n")};
    StringGrid g = gridOf(6, 9);
    GridChangeLog log(g);
    g.onCellChanged = [&](std::int32_t c, std::int32_t r) { log.cellChanged(c, r); };
    g.onRowHeightChanged = [&](std::int32_t r) { log.rowHeightChanged(r); };
    StringGrid other = gridOf(6, 9);
    for (int step = 0; step < 2000; ++step) {
        const int kind = pick(0, 19);
        std::string what;
        // Of the 20 kinds, 12 set a cell and 3 set a row height. The other five, which touch the
        // whole grid, get one each.
        if (kind < 12) {
            const std::int32_t c = pick(0, g.colCount() - 1), r = pick(0, g.rowCount() - 1);
            g.setCell(c, r, texts[pick(0, 4)]);
            what = "cell";
        } else if (kind < 15) {
            // Heights from 0 to 40 can be too small for the text in the row, which then has to
            // grow again although no cell changed.
            g.setRowHeight(pick(0, g.rowCount() - 1), pick(0, 40));
            what = "height";
        } else if (kind == 15) {
            g.setRowCount(pick(2, 12));
            what = "rows";
        } else if (kind == 16) {
            g.setColCount(pick(2, 8));
            what = "cols";
        } else if (kind == 17) {
            g.setDefaultRowHeight(pick(10, 30));
            what = "default height";
        } else if (kind == 18) {
            copyGrid(other, g);
            what = "copy";
        } else {
            // Saved before the cells are emptied, so a later copy brings back old contents and
            // possibly another shape. The handlers refer to the log of `g`, so the saved grid must
            // not keep them.
            other = g;
            other.onCellChanged = nullptr;
            other.onRowHeightChanged = nullptr;
            g.clearAllCells();
            what = "clear";
        }
        // Copied before `g` is fitted, so both passes start from the same heights. It goes without
        // handlers, as its growing rows would otherwise add notes to the log that the next call
        // reads.
        StringGrid full = g;
        full.onCellChanged = nullptr;
        full.onRowHeightChanged = nullptr;
        growRowsToLines(full, kLine);
        growChangedRowsToLines(g, log, kLine);
        // Also drops notes raised by the fitting itself, so the next step starts from its own
        // changes alone.
        log.clear();
        // Stops at the first mismatch, since wrong heights would carry over into the later steps.
        ASSERT_EQ(heights(g), heights(full)) << "step " << step << ": " << what;
    }
}

}  // namespace
}  // namespace quernel
