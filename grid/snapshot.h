// Copying one grid into another: the snapshot grid that the whole-grid undo goes back to is
// filled this way (the session, grid_session.h, holds it and the selection snapshot).
#pragma once

#include "grid/string_grid.h"

namespace quernel {

// Makes the target a copy of the source: row count, then column count, its merged cells, then
// the text and the object of every cell, header cells included. The target's fixed counts, column
// widths, row heights, selection and current cell stay as they are, apart from what a smaller shape
// forces. The target repaints once. Copying a grid onto itself does nothing.
void copyGrid(const StringGrid& source, StringGrid& target);

}  // namespace quernel
