// Excel workbooks (xlsx) read back: the sheets of a workbook, and a sheet's cells as the texts a
// spreadsheet shows in them, so that a table edited in Excel comes back as the operator saw it.
//
// A cell's text: a string as typed (shared or inline, the runs of rich text joined, the phonetic
// guides of Japanese text left out; a line break inside it stays one, CR LF becomes LF); a number
// as its number format shows it (tablefile/xlsx_number.h: General and the plain decimal formats);
// TRUE or FALSE; a formula's value as the workbook stores it. Cells of a merged range other than
// its top-left one are empty, as the spreadsheet shows them; hidden rows and columns are cells like
// any other. A cell whose text cannot be known (a formula without a stored value, an error value,
// a date, a number in a format not read here) refuses the sheet, naming the cell.
//
// The workbook is read as it is asked for: opening it reads its list of sheets and its number
// formats; reading a sheet streams that sheet's XML and then the shared strings it uses, so that
// a large workbook costs about the cells read, never its unpacked size. Every part's unpacked
// size is checked against its packed size before anything is unpacked.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace quernel::tablefile {

// Why a workbook or a sheet cannot be read, in one line, without the file's name: no workbook, a
// damaged or encrypted one, a part too large, or a cell whose text cannot be known (its sheet
// and address named).
class XlsxError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A sheet holds a value beyond the rows and columns it was read for (the cell named).
class XlsxBeyondShape : public XlsxError {
  public:
    using XlsxError::XlsxError;
};

// A sheet's cells as rows from A1: as many rows as reach the last row holding a value, each as
// long as reaches the last column holding one; empty when the sheet has no value at all.
using SheetRows = std::vector<std::vector<Text>>;

// The size of an Excel sheet.
inline constexpr std::size_t kSheetRows = 1048576;
inline constexpr std::size_t kSheetColumns = 16384;

// A name or value from a workbook fit for a message of one line: control characters (a line break
// in a sheet's name) as '?', and no more than about 80 bytes.
std::string oneLine(std::string_view s);

// "B3" for row 2, column 1 (both from 0).
std::string cellAddress(std::size_t row, std::size_t col);

class XlsxWorkbook {
  public:
    // Opens the workbook at the path (UTF-8) and reads its list of sheets and its number formats.
    // XlsxError when the file cannot be read or is no workbook: not a zip archive, encrypted
    // (Excel saves a workbook with a password as another kind of file), an archive of something
    // else, a damaged or absurdly large part.
    explicit XlsxWorkbook(const std::string& path);
    ~XlsxWorkbook();
    XlsxWorkbook(XlsxWorkbook&&) noexcept;
    XlsxWorkbook& operator=(XlsxWorkbook&&) noexcept;

    // The sheets' names in the order of their tabs.
    const std::vector<std::string>& sheetNames() const;
    // The sheet of that name, compared as Excel does (letters of either case are the same); none.
    std::optional<std::size_t> findSheet(std::string_view name) const;

    // The cells of sheet `index` (in sheetNames()). A value in a row from maxRows on or a column
    // from maxCols on refuses the sheet at once (XlsxBeyondShape), so that a sheet far larger than
    // the table it is meant for is not read through; XlsxError for a cell whose text cannot be
    // known, a damaged sheet, or a chart sheet.
    SheetRows readSheet(std::size_t index, std::size_t maxRows = kSheetRows,
                        std::size_t maxCols = kSheetColumns);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quernel::tablefile
