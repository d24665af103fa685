// Finding every table among a drawing's segments and texts, so that a whole drawing (or a large
// pick) can be split into the tables it holds, each then rebuilt by the usual reconstruction.
//
// What counts as a table:
// - Segments are horizontal or vertical as classifyLines decides; the others take no part.
// - Segments that touch or cross within the tolerance (end on each other, cross, or lie on one
//   line and overlap or meet) are connected; a group of connected segments is a candidate.
// - The candidate's segments cut its bounding box into regions. A region enclosed by drawn
//   borders, rectangular, and holding no other closed group of segments (a drawn shape that
//   encloses some region of its own) is a cell. A region open to the outside, one of another
//   shape (the L-shaped sheet inside a frame whose corner a title block takes), and one with a
//   shape inside it (the sheet inside a frame, around the tables) are not.
// - Cells that share a border form a table, except where one table stands on another: at a row
//   border with column borders below and above it and none going on across, the cells above
//   and below are two tables (a parts list on its title block). A title row over a header has
//   no column border and stays with its table.
// - A table with no text within its window is drawing (a plate and its centre lines), not a
//   table, and is left out.
// - Its outline is the box around its cells. Its lines are the segments on their borders and,
//   as a window pick would take them, every line that lies within its window; its texts are
//   those whose reference point lies within the window.
// So a dimension (its extension lines end in the open) adds nothing, a frame around the sheet
// is no table and takes none in, and two tables drawn side by side, sharing a border, are one
// table.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "table/model.h"

namespace quernel {

struct FoundTable {
    // The outline of its cells: left < right, bottom < top.
    double left = 0, bottom = 0, right = 0, top = 0;
    // X1, Y1, X2, Y2 for a window pick: the outline, widened to take in whole every line that
    // borders this table alone (lines drawn past the corners). A line it shares, such as the
    // frame a title block is drawn against, is left out.
    std::array<double, 4> window{};
    // Indices of the line records on its cells' borders or within its window, in list order.
    std::vector<std::size_t> lines;
    // Indices of the text records whose reference point lies within its window, in list order.
    std::vector<std::size_t> texts;
};

// Every table, top edge first (the highest first), then left edge first. Nothing for a
// tolerance of 0 or below, as classifyLines then passes no segment. Near-linear in the number
// of segments, texts and cells.
std::vector<FoundTable> findTables(const std::vector<TQrnLine>& lines, const TextList& texts,
                                   double tolerance);

// The model of one table found in `all`: its lines and texts (in list order), the boundaries
// classified and merged with the tolerance and its merged cells found, ready for makeGrid.
DrawingModel tableModel(const DrawingModel& all, const FoundTable& table, double tolerance);
// The same, taking the table's texts out of `all`, which is of no more use than to be dropped:
// a table of a million texts is not held twice.
DrawingModel tableModel(DrawingModel&& all, const FoundTable& table, double tolerance);

}  // namespace quernel
