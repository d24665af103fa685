/*
 * Writes a grid as a one-sheet workbook and reads a sheet back as rows, leaving the grid itself
 * unchanged. The first read is limited to the grid's own size; a sheet that exceeds it is read
 * again under wider limits, only to describe it in the error. Rows reach the caller only after
 * shapeMismatch has accepted them.
 */
#include "tablefile/grid_workbook.h"

#include <algorithm>

#include "tablefile/tsv.h"
#include "tablefile/xlsx.h"

namespace quernel::tablefile {

namespace {

// How far a sheet larger than the grid is read to tell its shape: a sheet of a million rows is
// not held whole to say that it does not fit.
constexpr std::size_t kShapeLimit = 100000;

// The widest row counts as the width, so rows of unequal length still give one figure.
SheetShape shapeOf(const SheetRows& rows) {
    SheetShape s;
    s.rows = rows.size();
    for (const auto& row : rows)
        s.cols = std::max(s.cols, row.size());
    return s;
}

}  // namespace

void writeGridWorkbook(const std::string& path, const StringGrid& grid) {
    writeXlsx(path, {XlsxSheet{"table", &grid, true}});
}

SheetShapeError::SheetShapeError(const SheetShape& shape)
    : XlsxError("the sheet has " + std::to_string(shape.rows) + (shape.atLeast ? "+" : "") +
                " rows of " + std::to_string(shape.cols) + (shape.atLeast ? "+" : "") + " cells" +
                (shape.headerDiffers ? " and another header row or column" : "")),
      shape_(shape) {}

SheetRows readGridWorkbook(const std::string& path, const StringGrid& grid) {
    XlsxWorkbook book(path);
    if (book.sheetNames().empty()) throw XlsxError("the workbook has no sheet");
    const auto rows = static_cast<std::size_t>(grid.rowCount());
    const auto cols = static_cast<std::size_t>(grid.colCount());
    SheetRows cells;
    try {
        cells = book.readSheet(0, rows, cols);
    } catch (const XlsxBeyondShape&) {
        SheetShape shape;
        try {
            // The larger of the grid's size and kShapeLimit is used, so this read never allows
            // less than the one that just failed, up to the sheet maximum.
            shape = shapeOf(book.readSheet(0, std::min(kSheetRows, std::max(rows, kShapeLimit)),
                                           std::min(kSheetColumns, std::max(cols, kShapeLimit))));
        } catch (const XlsxBeyondShape&) {
            shape = SheetShape{std::max(rows, kShapeLimit), std::max(cols, kShapeLimit), true};
        }
        throw SheetShapeError(shape);
    }
    if (!shapeMismatch(grid, cells).empty()) {
        SheetShape shape = shapeOf(cells);
        // With both counts equal to the grid's, the message would otherwise show no difference at
        // all.
        shape.headerDiffers = shape.rows == rows && shape.cols == cols;
        throw SheetShapeError(shape);
    }
    return cells;
}

}  // namespace quernel::tablefile
