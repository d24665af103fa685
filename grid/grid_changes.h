// What changed in a grid since it was last looked at, as its change notifications tell it, so
// that what follows the cells (a count of pending cells, row heights) costs the cells a keystroke
// changed rather than the whole grid.
#pragma once

#include <cstdint>
#include <vector>

#include "grid/string_grid.h"

namespace quernel {

struct GridCell {
    std::int32_t col = 0;
    std::int32_t row = 0;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};

// Fed by the grid's onCellChanged and onRowHeightChanged; read by whoever follows the grid, then
// cleared. Once the notes would cost as much to go through as the whole grid (more than an
// eighth of its cells, or of its rows), or a change touched everything, it says "all" instead
// and notes nothing more until cleared.
class GridChangeLog {
  public:
    // The grid whose size bounds the notes.
    explicit GridChangeLog(const StringGrid& grid) : grid_(grid) {}

    void cellChanged(std::int32_t col, std::int32_t row);
    void rowHeightChanged(std::int32_t row);

    // Any cell may have changed: whoever follows the cells must look at them all.
    bool allCells() const { return allCells_; }
    // The cells changed, in the order they changed; a cell may be named more than once. Empty
    // when allCells().
    const std::vector<GridCell>& cells() const { return cells_; }
    // Any row may have another height.
    bool allRowHeights() const { return allRows_; }
    // The rows whose height was set, in that order, maybe more than once. Empty when
    // allRowHeights().
    const std::vector<std::int32_t>& rowHeights() const { return rows_; }

    bool empty() const { return !allCells_ && !allRows_ && cells_.empty() && rows_.empty(); }
    void clear();

  private:
    const StringGrid& grid_;
    std::vector<GridCell> cells_;
    std::vector<std::int32_t> rows_;
    bool allCells_ = false, allRows_ = false;
};

// growRowsToLines for what the log says changed: the rows of its cells and the rows whose height
// was set; every row when it says all cells or all heights. When the log has heard every change
// since the rows were last fitted, the heights are those growRowsToLines gives. Rows this grows
// are noted in the log in turn (they need no second look).
void growChangedRowsToLines(StringGrid& grid, const GridChangeLog& changes,
                            std::int32_t lineHeight);

}  // namespace quernel
