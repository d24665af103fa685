// The edits file of quernel-cli apply, TSV or CSV: any bytes parse (a CSV quote that is never
// closed is refused); a file is applied only when it has the table's shape, and then every data
// cell holds what the file says; a cell's text survives being printed and read again, in both
// formats.
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "tablefile/csv.h"
#include "tablefile/tsv.h"

using namespace quernel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const auto rows = tablefile::parseTsv(content);

    // The shape extract prints for a table of 3 rows and 2 columns.
    StringGrid grid;
    grid.setRowCount(4);
    grid.setColCount(3);
    for (std::int32_t c = 1; c < grid.colCount(); ++c)
        grid.setCell(c, 0, decText(c));
    for (std::int32_t r = 1; r < grid.rowCount(); ++r)
        grid.setCell(0, r, decText(r));

    if (tablefile::shapeMismatch(grid, rows).empty()) {
        FUZZ_CHECK(tablefile::applyCells(grid, rows) ==
                   (grid.rowCount() - 1) * (grid.colCount() - 1));
        FUZZ_CHECK(tablefile::parseTsv(tablefile::gridTexts(grid)) == rows);
    }
    for (const auto& row : rows) {
        for (const Text& cell : row)
            FUZZ_CHECK(tablefile::unescapeCell(tablefile::escapeCell(cell)) == cell);
    }

    std::vector<std::vector<Text>> csvRows;
    try {
        csvRows = tablefile::parseCsv(content);
    } catch (const tablefile::CsvError&) {
        return 0;
    }
    std::string csv(tablefile::kUtf8Bom);
    for (const auto& row : csvRows) {
        for (std::size_t c = 0; c < row.size(); ++c)
            csv += (c > 0 ? "," : "") + tablefile::csvField(row[c]);
        csv += "\r\n";
    }
    FUZZ_CHECK(tablefile::parseCsv(csv) == csvRows);
    if (tablefile::shapeMismatch(grid, csvRows).empty()) {
        tablefile::applyCells(grid, csvRows);
        FUZZ_CHECK(tablefile::parseCsv(tablefile::gridCsv(grid)) == csvRows);
    }
    return 0;
}
