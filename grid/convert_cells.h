// Applies a text conversion to every cell of a rectangle (the width conversions of the popup
// menu).
#pragma once

#include <functional>

#include "common/text.h"
#include "grid/string_grid.h"

namespace quernel {

// Reads, converts and writes back every cell of rect that lies in the grid, changed or not, row
// by row and left to right within a row; attached objects stay. Repainting is not held back:
// the conversion lets the window repaint while it runs. Taking the snapshot is the caller's.
void convertSelection(StringGrid& grid, const GridRect& rect,
                      const std::function<Text(const Text&)>& convert);

}  // namespace quernel
