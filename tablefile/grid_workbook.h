// One grid to and from an Excel workbook, as the main window exchanges its table with Excel:
// written as a sheet with the grid's column widths, every cell as text; read back only when the
// workbook's first sheet has the grid's shape, so that cells never land in the wrong place.
#pragma once

#include <cstddef>
#include <string>

#include "grid/string_grid.h"
#include "tablefile/xlsx_read.h"

namespace quernel::tablefile {

// The grid (header row and column included) as the one sheet of a workbook at path (UTF-8),
// replaced whole. Throws std::runtime_error naming the step that failed.
void writeGridWorkbook(const std::string& path, const StringGrid& grid);

// Why a sheet does not fit the grid: its rows and columns (header included, as a spreadsheet
// shows them), and whether only the header row or column differs.
struct SheetShape {
    std::size_t rows = 0;
    std::size_t cols = 0;
    bool atLeast = false;        // a sheet larger than the rows and columns read for its shape
    bool headerDiffers = false;  // the same shape, another header row or column
};

class SheetShapeError : public XlsxError {
  public:
    explicit SheetShapeError(const SheetShape& shape);
    const SheetShape& shape() const { return shape_; }

  private:
    SheetShape shape_;
};

// The first sheet of the workbook at path, for the grid: its rows when it has the grid's shape
// and header row and column. SheetShapeError when it has another shape (its own given); XlsxError
// when it cannot be read.
SheetRows readGridWorkbook(const std::string& path, const StringGrid& grid);

}  // namespace quernel::tablefile
