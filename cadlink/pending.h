// Which cells of the main grid hold an edit that the drawing does not have yet: what the next
// write-back would send for a cell, decided once here for the write-back and for the window that
// marks such cells.
#pragma once

#include <cstdint>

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
// the model the grid was built from. Header cells and cells outside the grid: None.
CellChange cellChange(const StringGrid& grid, const DrawingModel& model, std::int32_t col,
                      std::int32_t row);

// Data cells whose change is not None.
std::int32_t countPendingCells(const StringGrid& grid, const DrawingModel& model);

}  // namespace quernel
