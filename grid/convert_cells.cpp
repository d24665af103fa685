#include "grid/convert_cells.h"

#include <algorithm>

namespace quernel {

void convertSelection(StringGrid& grid, const GridRect& rect,
                      const std::function<Text(const Text&)>& convert) {
    if (!convert) return;
    const std::int32_t left = std::max(rect.Left, 0);
    const std::int32_t top = std::max(rect.Top, 0);
    // Counts read on every step: the conversion lets window messages run, and they may change
    // the grid.
    for (std::int32_t row = top; row <= rect.Bottom && row < grid.rowCount(); ++row) {
        for (std::int32_t col = left; col <= rect.Right && col < grid.colCount(); ++col) {
            // A copy: what the conversion lets run may reshape the grid under a reference.
            const Text current = grid.cell(col, row);
            Text converted = convert(current);
            if (row >= grid.rowCount() || col >= grid.colCount()) return;
            grid.setCell(col, row, std::move(converted));
        }
    }
}

}  // namespace quernel
