// Merged cells as a spreadsheet has them: rectangles of cells that count as one, each held by
// its top-left cell. The index answers "which area holds this cell" for the grid and for the
// table reconstruction alike.
#pragma once

#include <cstdint>
#include <vector>

namespace quernel {

// Left, Top, Right, Bottom: column and row indices. A selection read from a grid is normalised
// (Left <= Right, Top <= Bottom).
struct GridRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    friend bool operator==(const GridRect&, const GridRect&) = default;
};

// Per row, the columns each area covers there: a look-up costs a search in one row, and an area
// costs its height rather than its cells.
class MergedAreaIndex {
  public:
    // Every area lies within cols x rows, spans two cells at least, and overlaps no other; else
    // std::invalid_argument and the index stays as it was.
    void assign(std::vector<GridRect> areas, std::int32_t cols, std::int32_t rows);
    void clear();
    bool empty() const { return areas_.empty(); }
    const std::vector<GridRect>& areas() const { return areas_; }
    // The index of the area holding the cell, or -1.
    std::int32_t find(std::int32_t col, std::int32_t row) const;
    // The area holding the cell; the cell alone when none does.
    GridRect areaOf(std::int32_t col, std::int32_t row) const {
        const std::int32_t i = find(col, row);
        return i < 0 ? GridRect{col, row, col, row} : areas_[static_cast<std::size_t>(i)];
    }

  private:
    struct Span {
        std::int32_t left = 0, right = 0;
        std::uint32_t area = 0;
    };
    std::vector<GridRect> areas_;
    std::vector<std::vector<Span>> rows_;  // empty without areas
};

}  // namespace quernel
