// CSV as spreadsheets write and read it (RFC 4180): records end in CR LF, fields are separated
// by commas, and a field that holds a comma, a double quote or a line break is put in double
// quotes, each double quote inside doubled. Files start with a UTF-8 byte-order mark, by which
// a spreadsheet knows the text is UTF-8 and shows Japanese correctly.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "grid/string_grid.h"
#include "tablefile/tsv.h"

namespace quernel::tablefile {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string csvField(TextView cell);

// Every cell of the grid, header row and column included, one record per row.
std::string gridCsv(const StringGrid& grid);
void appendGridCsv(const StringGrid& grid, std::string& out, const Pieces& pieces);

class CsvError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Rows of cells from CSV text: a byte-order mark is skipped, records may also end in LF alone,
// quoted fields may hold line breaks. Characters after a closing quote are kept as they are, as
// spreadsheets do. A quoted field that is never closed: CsvError naming its line.
std::vector<std::vector<Text>> parseCsv(std::string_view content);

}  // namespace quernel::tablefile
