// Which cells of the main grid hold an edit that the drawing does not have yet: what the next
// write-back would send for a cell, decided once here for the write-back and for the window that
// marks such cells.
#pragma once

#include <cstdint>
#include <vector>

#include "grid/grid_changes.h"
#include "grid/string_grid.h"
#include "table/model.h"

namespace quernel {

enum class CellChange {
    None,    // nothing to send: the same text, an empty cell, or a text the model no longer has
    Edit,    // a cell of drawing texts that now holds another non-empty text
    Delete,  // a cell of drawing texts that was emptied
    Add,     // a non-empty cell without a drawing text: a new text copied from its column
};

// The change a write-back would make for data cell (col, row), judged against the text list of
// the model the grid was built from. Header cells, cells outside the grid and the covered cells of
// a merged cell (its top-left one stands for it): None.
CellChange cellChange(const StringGrid& grid, const DrawingModel& model, std::int32_t col,
                      std::int32_t row);

// Data cells whose change is not None.
std::int32_t countPendingCells(const StringGrid& grid, const DrawingModel& model);

// countPendingCells kept up to date as cells change, so that a keystroke costs the cells it
// changed rather than the whole grid: each cell's judgement is kept, and a changed cell is judged
// again. Everything is judged again only when everything may have changed: the log says all
// cells, the grid has another shape, or the model changed.
class PendingCells {
  public:
    // Both must outlive the tracker; nothing is judged before the first count.
    PendingCells(const StringGrid& grid, const DrawingModel& model) : grid_(grid), model_(model) {}

    // The cells the log names are judged again now, against the model as it is. The log is the
    // caller's to clear.
    void cellsChanged(const GridChangeLog& changes);
    // The model changed (an acquisition, a write-back): every cell is judged again at the next
    // count.
    void modelChanged() { stale_ = true; }
    // What countPendingCells gives, provided every change of the grid since the last count
    // reached cellsChanged and every change of the model modelChanged.
    std::int32_t count();
    // Whether data cell (col, row) is pending now: cellChange's answer, not the kept one.
    bool isPending(std::int32_t col, std::int32_t row) const {
        return cellChange(grid_, model_, col, row) != CellChange::None;
    }

  private:
    void recount();
    void judge(std::int32_t col, std::int32_t row);

    const StringGrid& grid_;
    const DrawingModel& model_;
    // Each cell's judgement by its place row * cols_ + col, for the shape of the last recount.
    std::vector<bool> pending_;
    std::int32_t cols_ = 0, rows_ = 0;
    std::int32_t count_ = 0;
    bool stale_ = true;
};

}  // namespace quernel
