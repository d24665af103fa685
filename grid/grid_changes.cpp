#include "grid/grid_changes.h"

#include <algorithm>

namespace quernel {

namespace {

// Notes beyond an eighth of the grid cost about what one pass over all of it does; a small grid
// is never worth a pass for a handful of notes.
constexpr std::size_t kMinNotes = 64;

std::size_t noteLimit(std::int64_t total) {
    return std::max<std::size_t>(kMinNotes, static_cast<std::size_t>(total / 8));
}

}  // namespace

void GridChangeLog::cellChanged(std::int32_t col, std::int32_t row) {
    if (allCells_) return;
    if (col < 0 || row < 0 ||
        cells_.size() >= noteLimit(std::int64_t{grid_.colCount()} * grid_.rowCount())) {
        allCells_ = true;
        cells_ = {};
        return;
    }
    cells_.push_back(GridCell{col, row});
}

void GridChangeLog::rowHeightChanged(std::int32_t row) {
    if (allRows_) return;
    if (row < 0 || rows_.size() >= noteLimit(grid_.rowCount())) {
        allRows_ = true;
        rows_ = {};
        return;
    }
    rows_.push_back(row);
}

void GridChangeLog::clear() {
    cells_.clear();
    rows_.clear();
    allCells_ = allRows_ = false;
}

void growChangedRowsToLines(StringGrid& grid, const GridChangeLog& changes,
                            std::int32_t lineHeight) {
    if (changes.allCells() || changes.allRowHeights()) {
        growRowsToLines(grid, lineHeight);
        return;
    }
    if (changes.empty()) return;
    // Taken apart from the log first: growing a row notes it there.
    std::vector<std::int32_t> rows = changes.rowHeights();
    rows.reserve(rows.size() + changes.cells().size());
    for (const GridCell& cell : changes.cells())
        rows.push_back(cell.row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    growRowsToLines(grid, rows, lineHeight);
}

}  // namespace quernel
