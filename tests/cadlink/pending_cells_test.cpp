// The count of pending cells kept as the grid changes, against a full recount after every step of
// a random session of edits, pastes, clears, shape changes, acquisitions and write-backs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cadlink/pending.h"
#include "grid/clipboard.h"
#include "grid/grid_changes.h"
#include "grid/snapshot.h"
#include "tests/cadlink/cad_harness.h"

namespace quernel {
namespace {

using testing::DxfBuilder;
using testing::Harness;

// Four columns, six rows: single texts, a cell of two texts (2, 3), an MTEXT (4, 2), a few empty
// cells to fill.
DxfBuilder mixedTable() {
    DxfBuilder b;
    b.grid({0, 30, 60, 90, 120}, {60, 50, 40, 30, 20, 10, 0});
    for (int r = 1; r <= 6; ++r) {
        for (int c = 1; c <= 4; ++c) {
            if ((c == 3 && r == 5) || (c == 1 && r == 6) || (c == 4 && r == 2)) continue;
            if (c == 2 && r == 3) continue;
            b.text("r" + std::to_string(r) + "c" + std::to_string(c), c * 30.0 - 28,
                   60 - r * 10.0 + 2);
        }
    }
    b.text("upper", 32, 37);
    b.text("lower", 32, 33);
    b.mtext("{\\fArial|b0;M\\Ptext}", 92, 48);
    return b;
}

// The grid and the model as the main window holds them, with the tracker following the grid's
// change log as the window does after each repaint.
struct Session {
    Harness h{mixedTable()};
    GridChangeLog log{h.grid};
    PendingCells pending{h.grid, h.model};

    Session() {
        h.table.setMTextCells(true);
        h.grid.onCellChanged = [this](std::int32_t c, std::int32_t r) { log.cellChanged(c, r); };
        h.acquire();
        pending.modelChanged();
    }
    // What the window does after a repaint.
    std::int32_t refresh() {
        pending.cellsChanged(log);
        log.clear();
        return pending.count();
    }
};

TEST(PendingCellsTracker, FollowsEditsAndTheModel) {
    Session s;
    EXPECT_EQ(s.refresh(), 0);
    s.h.type(1, 1, "changed");
    s.h.type(3, 5, "new");
    s.h.type(2, 3, "");
    EXPECT_EQ(s.refresh(), 3);
    EXPECT_TRUE(s.pending.isPending(1, 1));
    EXPECT_FALSE(s.pending.isPending(1, 2));
    s.h.type(1, 1, "r1c1");  // back to what the drawing says
    EXPECT_EQ(s.refresh(), 2);
    s.h.table.writeBack();
    s.pending.modelChanged();
    EXPECT_EQ(s.refresh(), 0);
}

// Every step the main window can take, chosen at random; after each one the tracker's count is
// the full recount's. The window's refresh also runs in the middle of write-backs, as the event
// loop lets it while cells are written.
TEST(PendingCellsTracker, AgreesWithAFullRecountOverRandomSessions) {
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        Session s;
        std::mt19937 random(seed);
        const auto pick = [&](std::int32_t lo, std::int32_t hi) {
            return std::uniform_int_distribution<std::int32_t>(lo, hi)(random);
        };
        const auto anyCell = [&] {
            return GridCell{pick(0, s.h.grid.colCount() - 1), pick(0, s.h.grid.rowCount() - 1)};
        };
        const std::vector<std::string> typed{"",      "x",           "r2c2",    "upper\nlower",
                                             "upper", "a\nb\nc",     "M\ntext", "r1c1\n",
                                             "new",   "\"q\"\tpaste"};
        s.h.ui.onProcessMessages = [&] {
            if (pick(0, 3) == 0) s.refresh();
        };
        for (int step = 0; step < 300; ++step) {
            const int kind = pick(0, 19);
            std::string what;
            if (kind < 8) {
                const GridCell c = anyCell();
                const std::string& text = typed[static_cast<std::size_t>(pick(0, 9))];
                s.h.type(c.col, c.row, text);
                what = "type";
            } else if (kind < 10) {
                const GridCell c = anyCell();
                s.h.grid.setSelection(
                    {c.col, c.row, c.col, std::min(c.row + pick(0, 3), s.h.grid.rowCount() - 1)});
                pasteText(s.h.grid, fromUtf8(pick(0, 1) ? "p\tq\nr2c1\t\n" : "\"a\nb\"\tr1c2"));
                what = "paste";
            } else if (kind < 12) {
                const GridCell a = anyCell(), b = anyCell();
                emptyCells(s.h.grid, {std::min(a.col, b.col), std::min(a.row, b.row),
                                      std::max(a.col, b.col), std::max(a.row, b.row)});
                what = "clear";
            } else if (kind == 12) {
                s.h.grid.setRowCount(pick(2, 9));
                what = "rows";
            } else if (kind == 13) {
                s.h.grid.setColCount(pick(2, 7));
                what = "cols";
            } else if (kind == 14) {
                copyGrid(s.h.snapshot, s.h.grid);  // the whole-grid undo
                what = "undo all";
            } else if (kind == 15) {
                const GridCell c = anyCell(), from = anyCell();
                s.h.grid.setObject(c.col, c.row, s.h.grid.object(from.col, from.row));
                what = "object";
            } else if (kind == 16) {
                s.h.grid.clearAllCells();
                what = "clear all";
            } else if (kind < 19) {
                if (pick(0, 2) == 0) s.h.cad.failOn("TextString.put", pick(1, 3));
                s.h.table.writeBack();
                s.h.cad.clearFaults();
                s.pending.modelChanged();
                what = "write back";
            } else {
                s.h.acquire();
                s.pending.modelChanged();
                what = "acquire";
            }
            ASSERT_EQ(s.refresh(), countPendingCells(s.h.grid, s.h.model))
                << "seed " << seed << ", step " << step << ": " << what;
        }
    }
}

}  // namespace
}  // namespace quernel
