// Merged cells of a drawn table, and where a text goes among them.
//
// A cell border counts as drawn where a segment on it (a vertical one at a column boundary, a
// horizontal one at a row boundary, as classifyLines and sortBoundaries place them) reaches the
// middle of the shared edge, within the tolerance: the rule by which the table finder decides
// which edges enclose cells. Cells with no border drawn between them are one merged cell: a title
// drawn over every column, a value cell two rows high. A run of missing borders that is not a
// rectangle (an L) is cut into rectangles, and no merged cell reaches across a drawn border.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "grid/merged_areas.h"
#include "table/model.h"

namespace quernel {

// The merged cells of the model's table from its segments and boundaries, in grid terms (data
// cells, column and row from 1), into m.merged: top first, then left. A model without segments
// keeps its boundaries from before (classifyLines) and so its merged cells.
void findMergedCells(DrawingModel& m, double tolerance);

// Where a point or a text of the model lies: the area (a merged cell, or a cell alone, in grid
// terms) that holds it. A merged cell holds what lies inside it, also on its hidden borders;
// a point on a drawn border or outside the table lies in none.
class CellFinder {
  public:
    // Merged cells that do not fit the boundaries (a model put together by hand) are ignored.
    explicit CellFinder(const DrawingModel& m);

    std::optional<GridRect> areaAt(double x, double y) const;
    // A text: by its point, else by the middle of its box where the model knows it (on the axis
    // where the point lies on a border or outside).
    std::optional<GridRect> areaOf(const TQrnText& t) const;
    // The area of data cell (col, row).
    GridRect area(std::int32_t col, std::int32_t row) const { return areas_.areaOf(col, row); }
    const std::vector<GridRect>& mergedAreas() const { return areas_.areas(); }
    const CellLocator& locator() const { return locator_; }

  private:
    const DrawingModel& m_;
    CellLocator locator_;
    MergedAreaIndex areas_;
};

// The texts of the model that lie in no cell (by their point or their box), by index in the
// text list, in list order.
std::vector<std::size_t> textsInNoCell(const DrawingModel& m);

// The texts whose point lies in no cell but close enough to the table (within one of its widest
// columns and tallest rows around it) for their box to reach into a cell, by index in the text
// list: the ones worth asking the CAD where their box lies.
std::vector<std::size_t> strayTexts(const DrawingModel& m);

}  // namespace quernel
