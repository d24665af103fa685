// The grid as quernel-cli prints and reads it: one line per grid row, cells separated by TAB,
// with TAB, LF, CR and backslash inside a cell written as \t, \n, \r and \\.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "grid/string_grid.h"

namespace quernel::cli {

std::string escapeCell(TextView cell);
Text unescapeCell(std::string_view escaped);

// Every cell of the grid as cellText(col, row) gives it, header row and column included: cells
// joined by the separator, each row ended by lineEnd.
template <typename CellText>
std::string gridRecords(const StringGrid& grid, CellText cellText, char separator,
                        std::string_view lineEnd) {
    std::string out;
    for (std::int32_t r = 0; r < grid.rowCount(); ++r) {
        for (std::int32_t c = 0; c < grid.colCount(); ++c) {
            if (c > 0) out += separator;
            out += cellText(c, r);
        }
        out += lineEnd;
    }
    return out;
}

// Every cell of the grid, header row and column included.
std::string gridTexts(const StringGrid& grid);
// The attached objects in upper-case hexadecimal, 0 for none, in the same shape (as CSV with ','
// and "\r\n").
std::string gridObjects(const StringGrid& grid, char separator = '\t',
                        std::string_view lineEnd = "\n");

// Rows of cells from a file in that format (UTF-8, a BOM and CR LF line ends tolerated).
std::vector<std::vector<Text>> parseTsv(std::string_view content);

// Why parsed rows cannot stand for the grid's cells, naming both shapes: another row count, a
// row of another length, or a header row or column that is not the grid's. Empty when they fit.
std::string shapeMismatch(const StringGrid& grid, const std::vector<std::vector<Text>>& rows);

// Sets the data cells (row and column from 1) of the grid from parsed rows; cells beyond the
// grid are ignored, cells the rows do not reach are left alone. Returns the cells set.
int applyCells(StringGrid& grid, const std::vector<std::vector<Text>>& rows);

}  // namespace quernel::cli
