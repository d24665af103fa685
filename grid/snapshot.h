// The snapshot grid and the selection snapshot that the whole-grid undo goes back to.
#pragma once

#include "grid/string_grid.h"

namespace quernel {

// Makes the target a copy of the source: row count, then column count, then the text and the
// object of every cell, header cells included. The target's fixed counts, column widths, row
// heights, selection and current cell stay as they are, apart from what a smaller shape
// forces. The target repaints once. Copying a grid onto itself does nothing.
void copyGrid(const StringGrid& source, StringGrid& target);

// The selection snapshot becomes the main grid's selection, then the main grid is copied into
// the snapshot grid.
void takeSnapshot(const StringGrid& main, StringGrid& snapshot, GridRect& selectionSnapshot);

}  // namespace quernel
