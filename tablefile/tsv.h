// The grid as quernel-cli prints and reads it: one line per grid row, cells separated by TAB,
// with TAB, LF, CR and backslash inside a cell written as \t, \n, \r and \\.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "grid/string_grid.h"

namespace quernel::tablefile {

std::string escapeCell(TextView cell);
Text unescapeCell(std::string_view escaped);

// Receives the text of a grid piece by piece (standard output, a file being written); it may
// empty the buffer it is handed. Null: everything stays in the buffer.
using Pieces = std::function<void(std::string& buffer)>;

// Every cell of the grid as cellText(col, row) gives it, header row and column included: cells
// joined by the separator, each row ended by lineEnd; appended to `out`, which is handed to
// `pieces` whenever it holds a megabyte, so that the text of a large grid is never held whole.
template <typename CellText>
void appendGridRecords(const StringGrid& grid, CellText cellText, char separator,
                       std::string_view lineEnd, std::string& out, const Pieces& pieces = {}) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (std::int32_t r = 0; r < grid.rowCount(); ++r) {
        for (std::int32_t c = 0; c < grid.colCount(); ++c) {
            if (c > 0) out += separator;
            out += cellText(c, r);
        }
        out += lineEnd;
        if (pieces && out.size() >= kPiece) pieces(out);
    }
}

// Every cell of the grid, header row and column included.
std::string gridTexts(const StringGrid& grid);
void appendGridTexts(const StringGrid& grid, std::string& out, const Pieces& pieces);
// The attached objects in upper-case hexadecimal, 0 for none, in the same shape (as CSV with ','
// and "\r\n").
std::string gridObjects(const StringGrid& grid, char separator = '\t',
                        std::string_view lineEnd = "\n");
void appendGridObjects(const StringGrid& grid, char separator, std::string_view lineEnd,
                       std::string& out, const Pieces& pieces);

// A file in that format (UTF-8, a BOM and CR LF line ends tolerated) held as its text: a row's
// cells are read when the row is asked for, so that a table of millions of mostly empty cells
// costs about the size of its file.
class TsvTable {
  public:
    TsvTable() = default;
    explicit TsvTable(std::string content);
    // Rows already split into cells (a CSV file's), held in the same form.
    static TsvTable fromRows(const std::vector<std::vector<Text>>& rows);

    std::size_t size() const { return lines_.size(); }
    std::string_view line(std::size_t r) const {
        const Line& l = lines_.at(r);
        return std::string_view(content_).substr(l.start, l.length);
    }
    // The cells of a row as they stand in the file (escaped).
    std::vector<std::string_view> row(std::size_t r) const;
    void row(std::size_t r, std::vector<std::string_view>& cells) const;
    Text cell(std::size_t r, std::size_t c) const { return unescapeCell(row(r).at(c)); }

  private:
    // Places rather than views: a moved short string moves its bytes.
    struct Line {
        std::size_t start = 0, length = 0;
    };
    std::string content_;
    std::vector<Line> lines_;
};

// Rows of cells from a file in that format.
std::vector<std::vector<Text>> parseTsv(std::string_view content);

// Why the rows cannot stand for the grid's cells, naming both shapes: another row count, a row
// of another length, or a header row or column that is not the grid's. Empty when they fit.
std::string shapeMismatch(const StringGrid& grid, const TsvTable& rows);
std::string shapeMismatch(const StringGrid& grid, const std::vector<std::vector<Text>>& rows);

// Sets the data cells (row and column from 1) of the grid from the rows; cells beyond the grid
// are ignored, cells the rows do not reach are left alone. A merged cell takes the text of its
// top-left cell; its other cells are left alone, and the non-empty texts the rows give them are
// counted in leftOut. Returns the cells set.
int applyCells(StringGrid& grid, const TsvTable& rows, LeftOutTexts* leftOut = nullptr);
int applyCells(StringGrid& grid, const std::vector<std::vector<Text>>& rows,
               LeftOutTexts* leftOut = nullptr);

}  // namespace quernel::tablefile
